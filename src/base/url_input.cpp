#include "base/url_input.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace qv {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_c0_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}
bool is_tab_or_newline(char c) {
  return c == '\t' || c == '\n' || c == '\r';
}

// Calls `emit` with each well-formed sequence of `raw` and the replacement for each ill-formed
// one. ICU's decoder works on int32_t lengths, so it is handed one sequence (at most 4 bytes) at
// a time, which keeps inputs beyond 2 GiB safe.
template <class Emit>
void for_each_sequence(std::string_view raw, Emit&& emit) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(raw.data());
  std::size_t i = 0;
  while (i < raw.size()) {
    if (bytes[i] < 0x80) {
      // ASCII runs are the common case; emit them without asking the decoder.
      std::size_t j = i;
      while (j < raw.size() && bytes[j] < 0x80) ++j;
      emit(raw.substr(i, j - i));
      i = j;
      continue;
    }
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(4, raw.size() - i));
    std::int32_t used = 0;
    UChar32 code_point = 0;
    U8_NEXT(bytes + i, used, window, code_point);
    emit(code_point < 0 ? kReplacement : raw.substr(i, static_cast<std::size_t>(used)));
    i += static_cast<std::size_t>(used);
  }
}

}  // namespace

std::string prepare_url_input(std::string_view raw, TrimEnds trim) {
  if (trim == TrimEnds::Yes) {
    while (!raw.empty() && is_c0_or_space(raw.front())) raw.remove_prefix(1);
    while (!raw.empty() && is_c0_or_space(raw.back())) raw.remove_suffix(1);
  }
  std::string out;
  out.reserve(raw.size());
  for_each_sequence(raw, [&out](std::string_view piece) {
    if (piece.find_first_of("\t\n\r") == std::string_view::npos) {
      out += piece;
      return;
    }
    for (char c : piece) {
      if (!is_tab_or_newline(c)) out += c;
    }
  });
  return out;
}

std::string repair_utf8(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for_each_sequence(raw, [&out](std::string_view piece) { out += piece; });
  return out;
}

}  // namespace qv
