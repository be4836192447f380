// Unicode text helpers for UTF-8 strings coming from pages and the environment: the one place
// where such text is validated, trimmed of white space and cut to a number of code points.
#pragma once

#include <cstddef>
#include <string_view>

namespace qv {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The text without the code points of the Unicode White_Space property at either end. An
// ill-formed byte sequence is not white space, so trimming stops at it.
std::string_view trim_white_space(std::string_view utf8);

// The first `n` code points of the text; an ill-formed sequence counts as one code point, so the
// cut never splits a well-formed character and never reads past the end.
std::string_view cut_code_points(std::string_view utf8, std::size_t n);

}  // namespace qv
