/*
 * Percent-encodes the bytes of a text that belong to a chosen set, and decodes such text again. A
 * table built at compile time records the sets each byte value belongs to; encoding looks up every
 * byte there, while decoding needs no set. Bytes are handled one at a time, with no check that
 * they form UTF-8.
 */
#include "base/percent_encode.h"

#include <array>

#include "base/ascii.h"

namespace qv {
namespace {

// One bit per set, so that a byte's membership of every set is a single table look-up.
constexpr unsigned bit(EncodeSet set) {
  return 1U << static_cast<unsigned>(set);
}

// Entries are one byte wide, so enumerator values must stay below 8: the casts would drop a higher
// bit.
constexpr std::array<unsigned char, 256> make_table() {
  std::array<unsigned char, 256> table{};
  const auto add = [&table](std::string_view chars, unsigned mask) {
    for (char c : chars) table[static_cast<unsigned char>(c)] |= static_cast<unsigned char>(mask);
  };
  const unsigned all = bit(EncodeSet::C0Control) | bit(EncodeSet::Fragment) |
                       bit(EncodeSet::Query) | bit(EncodeSet::SpecialQuery) | bit(EncodeSet::Path) |
                       bit(EncodeSet::Userinfo) | bit(EncodeSet::Component);
  for (unsigned b = 0; b < 0x20; ++b) table[b] = static_cast<unsigned char>(all);
  for (unsigned b = 0x7F; b < 0x100; ++b) table[b] = static_cast<unsigned char>(all);

  const unsigned fragment = bit(EncodeSet::Fragment);
  const unsigned query = bit(EncodeSet::Query) | bit(EncodeSet::SpecialQuery) |
                         bit(EncodeSet::Path) | bit(EncodeSet::Userinfo) |
                         bit(EncodeSet::Component);
  const unsigned path = bit(EncodeSet::Path) | bit(EncodeSet::Userinfo) | bit(EncodeSet::Component);
  const unsigned userinfo = bit(EncodeSet::Userinfo) | bit(EncodeSet::Component);

  // Fragment is no subset of Query: it has the backtick, which Query lacks, but not "#".
  add(" \"<>`", fragment);
  add(" \"#<>", query);
  add("'", bit(EncodeSet::SpecialQuery));
  add("?^`{}", path);
  add("/:;=@[\\]^|", userinfo);
  add("$%&+,", bit(EncodeSet::Component));
  return table;
}

constexpr auto kTable = make_table();

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  return (kTable[byte] & bit(set)) != 0;
}

// Only Component holds "%", so it turns "%41" into "%2541", while the other sets leave it alone.
// `utf8` must not view `out`, whose buffer may move as it grows.
void percent_encode_append(std::string& out, std::string_view utf8, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (in_encode_set(byte, set)) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
}

std::string percent_encode(std::string_view utf8, EncodeSet set) {
  std::string out;
  out.reserve(utf8.size());
  percent_encode_append(out, utf8, set);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An incomplete escape is kept literally: for "%4", 0 + 2 < 2 is false.
    if (text[i] == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
        hex_digit_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
      // Output is not scanned again, so "%2541" gives "%41".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace qv
