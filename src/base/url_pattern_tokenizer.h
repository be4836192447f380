// Splits a URL pattern string into the URL Pattern Standard's tokens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv::url_pattern {

enum class TokenType {
  Open,
  Close,
  Regexp,
  Name,
  Char,
  EscapedChar,
  OtherModifier,
  Asterisk,
  End,
  InvalidChar,
};

struct Token {
  TokenType type = TokenType::InvalidChar;
  std::size_t index = 0;  // byte offset of the token's first code point in the input
  std::string value;
};

// Strict: a malformed piece is an error. Lenient: it becomes an InvalidChar token (the
// constructor string parser only needs to find component boundaries).
enum class TokenizePolicy { Strict, Lenient };

// `input` must be well-formed UTF-8.
Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

// JavaScript's IdentifierStart (first) or IdentifierPart, which group names are made of.
bool is_valid_name_code_point(char32_t code_point, bool first);

// The first code point of well-formed UTF-8 text (U+FFFD when empty).
char32_t first_code_point(std::string_view utf8);

}  // namespace qv::url_pattern
