/*
 * Turns the raw host text of a URL into a Host holding its kind and serialised text. parse_host
 * picks the route: a leading bracket means IPv6, a non-special scheme gives an opaque host, and
 * other text is percent-decoded, mapped to an ASCII domain and then tested for being an IPv4
 * address. The IP routes parse to a number or to eight 16-bit pieces and serialise that again, so
 * different spellings of one address end as the same text. Failure travels up as an empty
 * optional, and no state is kept between calls.
 */
#include "base/url_host.h"

#include <array>
#include <cstdint>
#include <string>

#include "base/ascii.h"
#include "base/percent_encode.h"
#include "base/url_input.h"

namespace qv {
namespace {

using Ipv6 = std::array<std::uint16_t, 8>;

}  // namespace

// "%" is not in this list, so percent escapes pass through parse_opaque_host.
bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

namespace {

// Values above 2^32 are all equally out of range, so the number saturates there instead of
// overflowing on a long run of digits.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

// IPv4 number parser: nothing on failure, else the value.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  // The prefix decides the radix: "0x1F" is 31 and "017" is octal 15. A single "0" stays decimal,
  // and "0x" with no digits after it gives 0.
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    const int digit = hex_digit_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = std::min(value * radix + static_cast<unsigned>(digit), kSaturated);
  }
  return value;
}

// Returns at least one part, even for empty input, so callers may use back() unchecked. The views
// point into `input`.
std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

// Once this is true, a failing parse_ipv4 makes parse_host fail; there is no way back to a domain.
bool ends_in_a_number(std::string_view input) {
  auto parts = split_on_dots(input);
  // One trailing dot is ignored, as in "1.2.3.4."; after two, the last part is still empty and the
  // host counts as a domain.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // The digit test catches numbers that do not parse: "09" is bad octal, so "1.09" is refused
  // instead of becoming a domain.
  bool all_digits = !last.empty();
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  return all_digits || parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  auto parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills all the bytes the earlier ones leave, so with n numbers it must be below
  // 256^(5 - n). "1.256" has the limit 2^24 and gives 2^24 + 256, which is 1.0.1.0.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

std::optional<Ipv6> parse_ipv6(std::string_view input) {
  Ipv6 address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // '\0' stands for the end but may also occur in the input, so tests pair at() with eof().
  const auto at = [&input](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  const auto eof = [&input](std::size_t i) { return i >= input.size(); };

  if (at(p) == ':' && !eof(p)) {
    if (at(p + 1) != ':' || eof(p + 1)) return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  while (!eof(p)) {
    if (piece_index == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !eof(p) && hex_digit_value(at(p)) >= 0) {
      value = value * 0x10 + static_cast<unsigned>(hex_digit_value(at(p)));
      ++p;
      ++length;
    }
    if (!eof(p) && at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits were read as hex, so go back and read them as decimal. The four bytes fill two
      // pieces, hence the upper limit of 6.
      p -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!eof(p)) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (eof(p) || !is_ascii_digit(at(p))) return std::nullopt;
        while (!eof(p) && is_ascii_digit(at(p))) {
          const auto number = static_cast<unsigned>(at(p) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            // A digit after a leading zero is refused, so "01" is no valid byte here.
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two decimal bytes share a piece: "1.2" gives 1 * 0x100 + 2 = 0x0102.
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (!eof(p) && at(p) == ':') {
      ++p;
      // A single colon at the end fails, but "1::" passes because its second colon is still ahead.
      if (eof(p)) return std::nullopt;
    } else if (!eof(p)) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Moves the pieces after the gap to the end, last one first. "1::2" was stored as 1, 0, 2 with
    // compress 2 and piece_index 3, so one swap puts the 2 in slot 7 and a zero in slot 2.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

std::optional<std::size_t> compressed_piece_index(const Ipv6& address) {
  std::optional<std::size_t> longest_index;
  // Starting at 1 and comparing strictly leaves a single zero piece uncompressed and lets the
  // first of two equal runs win.
  std::size_t longest_size = 1;
  std::optional<std::size_t> found_index;
  std::size_t found_size = 0;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (address[i] != 0) {
      if (found_size > longest_size) {
        longest_index = found_index;
        longest_size = found_size;
      }
      found_index.reset();
      found_size = 0;
    } else {
      if (!found_index) found_index = i;
      ++found_size;
    }
  }
  // A run that reaches the last piece was not closed inside the loop.
  if (found_size > longest_size) return found_index;
  return longest_index;
}

std::string serialize_ipv6(const Ipv6& address) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  const auto compress = compressed_piece_index(address);
  bool ignore0 = false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // Past index 0 the piece before has already written one colon.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    bool leading = true;
    for (unsigned shift = 16; shift > 0;) {
      shift -= 4;
      const unsigned digit = (static_cast<unsigned>(address[i]) >> shift) & 0xFU;
      // Skips leading zeros but keeps the last digit: 0x00a0 becomes "a0" and 0 becomes "0".
      if (leading && digit == 0 && shift != 0) continue;
      leading = false;
      out += kHex[digit];
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

std::optional<Host> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(c)) return std::nullopt;
  }
  if (input.empty()) return Host{HostKind::Empty, {}};
  return Host{HostKind::Opaque, percent_encode(input, EncodeSet::C0Control)};
}

}  // namespace

std::optional<Host> parse_host(std::string_view input, HostSyntax syntax) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return Host{HostKind::IPv6, serialize_ipv6(*address)};
  }
  if (syntax == HostSyntax::Opaque) return parse_opaque_host(input);
  if (input.empty()) return std::nullopt;

  // Repair has to follow decoding, since an escape such as "%FF" yields ill-formed bytes.
  const std::string domain = repair_utf8(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  // Testing the mapped text also finds escaped digits: "%31.2" becomes "1.2" and then 1.0.0.2.
  if (ends_in_a_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    return Host{HostKind::IPv4, serialize_ipv4(*address)};
  }
  return Host{HostKind::Domain, std::move(*ascii)};
}

}  // namespace qv
