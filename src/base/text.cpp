/*
 * Walks UTF-8 text with ICU's macros, which move one code point at a time, take the length as a
 * bound and yield a negative value for an ill-formed sequence. Trimming and cutting return views
 * into the caller's bytes, which must outlive the result.
 */
#include "base/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace qv {
namespace {

const std::uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  const std::uint8_t* s = bytes_of(text);
  const auto length = static_cast<std::ptrdiff_t>(text.size());
  std::ptrdiff_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string_view trim_white_space(std::string_view utf8) {
  // One forward pass: backward decoding of ill-formed input is where off-by-one reads hide.
  const std::uint8_t* s = bytes_of(utf8);
  const auto length = static_cast<std::ptrdiff_t>(utf8.size());
  std::ptrdiff_t first = -1;
  std::ptrdiff_t last_end = 0;
  std::ptrdiff_t i = 0;
  while (i < length) {
    const std::ptrdiff_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c >= 0 && u_isUWhiteSpace(c)) continue;
    if (first < 0) first = start;
    // Moves just past code points that are kept, so white space inside the text survives: for " a
    // b " first is 1 and last_end is 4, giving "a b".
    last_end = i;
  }
  if (first < 0) return utf8.substr(0, 0);
  return utf8.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last_end - first));
}

std::string_view cut_code_points(std::string_view utf8, std::size_t n) {
  const std::uint8_t* s = bytes_of(utf8);
  const auto length = static_cast<std::ptrdiff_t>(utf8.size());
  std::ptrdiff_t i = 0;
  for (std::size_t taken = 0; taken < n && i < length; ++taken) {
    U8_FWD_1(s, i, length);
  }
  return utf8.substr(0, static_cast<std::size_t>(i));
}

}  // namespace qv
