/*
 * Cuts a pattern string into tokens in one left-to-right pass. Each turn of the loop in `run`
 * decodes the code point at `index_` and emits one token, or has `name` or `regexp` scan ahead for
 * a longer one; `add_token` then moves `index_` past it. `next_index_` is the decoder's own
 * position and may run ahead of `index_`, so each turn starts by seeking back to `index_`.
 * Malformed pieces go through `tokenizing_error`, where the policy decides between failing and
 * carrying on.
 */
#include "base/url_pattern_tokenizer.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace qv::url_pattern {
namespace {

class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run() {
    while (index_ < input_.size()) {
      seek_and_get_next_code_point(index_);
      if (code_point_ == '*') {
        add_token_default(TokenType::Asterisk);
        continue;
      }
      if (code_point_ == '+' || code_point_ == '?') {
        add_token_default(TokenType::OtherModifier);
        continue;
      }
      if (code_point_ == '\\') {
        // A backslash at the very end has nothing to escape. Under the lenient policy it becomes
        // an InvalidChar token holding the backslash, which moves `index_` to the end and finishes
        // the loop.
        if (next_index_ == input_.size()) {
          if (auto error = tokenizing_error(next_index_, index_); !error)
            return fail(error.error());
          continue;
        }
        // The value starts after the backslash while the token's index stays on it: `\*` at offset
        // 4 gives index 4 and value `*`.
        const std::size_t escaped_index = next_index_;
        get_next_code_point();
        add_token_with_length(TokenType::EscapedChar, next_index_, escaped_index);
        continue;
      }
      if (code_point_ == '{') {
        add_token_default(TokenType::Open);
        continue;
      }
      if (code_point_ == '}') {
        add_token_default(TokenType::Close);
        continue;
      }
      if (code_point_ == ':') {
        if (auto done = name(); !done) return fail(done.error());
        continue;
      }
      if (code_point_ == '(') {
        if (auto done = regexp(); !done) return fail(done.error());
        continue;
      }
      add_token_default(TokenType::Char);
    }
    add_token_with_length(TokenType::End, index_, index_);
    return std::move(tokens_);
  }

 private:
  // Needs `next_index_` below the input size. The decoder sees at most four bytes, the longest
  // UTF-8 sequence, so its 32-bit offsets do not depend on the input's length. Ill-formed bytes
  // decode as U+FFFD.
  void get_next_code_point() {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(input_.data()) + next_index_;
    const auto window =
        static_cast<std::int32_t>(std::min<std::size_t>(4, input_.size() - next_index_));
    std::int32_t used = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, used, window, c);
    code_point_ = c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
    next_index_ += static_cast<std::size_t>(used);
  }
  void seek_and_get_next_code_point(std::size_t index) {
    next_index_ = index;
    get_next_code_point();
  }

  void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                 std::size_t value_length) {
    // The token records `index_` as its start, so this must come before `index_` moves on.
    tokens_.push_back({type, index_, std::string(input_.substr(value_position, value_length))});
    index_ = next_position;
  }
  void add_token_with_length(TokenType type, std::size_t next_position,
                             std::size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }
  void add_token_default(TokenType type) { add_token_with_length(type, next_index_, index_); }

  Result<void> tokenizing_error(std::size_t next_position, std::size_t value_position) {
    if (policy_ == TokenizePolicy::Strict) {
      return fail("invalid pattern syntax at offset " + std::to_string(value_position));
    }
    add_token_with_length(TokenType::InvalidChar, next_position, value_position);
    return {};
  }

  // For `:id/x` the scan starts at 1 and stops at the slash, offset 3: value `id`, index 0. With
  // no valid first code point, only the colon is consumed.
  Result<void> name() {
    const std::size_t name_start = next_index_;
    std::size_t name_position = name_start;
    while (name_position < input_.size()) {
      seek_and_get_next_code_point(name_position);
      if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
      name_position = next_index_;
    }
    if (name_position <= name_start) return tokenizing_error(name_start, index_);
    add_token_with_length(TokenType::Name, name_position, name_start);
    return {};
  }

  // Every error resumes just after the opening parenthesis, so in lenient mode the rest is
  // tokenized again as ordinary pattern text.
  Result<void> regexp() {
    int depth = 1;
    std::size_t position = next_index_;
    const std::size_t start = position;
    while (position < input_.size()) {
      seek_and_get_next_code_point(position);
      if (code_point_ > 0x7F) return tokenizing_error(start, index_);
      if (position == start && code_point_ == '?') return tokenizing_error(start, index_);
      if (code_point_ == '\\') {
        if (position == input_.size() - 1) return tokenizing_error(start, index_);
        get_next_code_point();
        if (code_point_ > 0x7F) return tokenizing_error(start, index_);
        position = next_index_;
        continue;
      }
      if (code_point_ == ')') {
        --depth;
        if (depth == 0) {
          position = next_index_;
          break;
        }
      } else if (code_point_ == '(') {
        // A nested group must begin with `(?`, which rules out capturing groups. The look-ahead is
        // undone afterwards so that the loop reads the `?` itself.
        ++depth;
        if (position == input_.size() - 1) return tokenizing_error(start, index_);
        const std::size_t temporary_position = next_index_;
        get_next_code_point();
        if (code_point_ != '?') return tokenizing_error(start, index_);
        next_index_ = temporary_position;
      }
      position = next_index_;
    }
    if (depth != 0) return tokenizing_error(start, index_);
    // `position` is past the closing parenthesis, hence the extra 1: for `(ab)` it is 4 - 1 - 1 =
    // 2. `()` gives 0 and is refused.
    const std::size_t length = position - start - 1;
    if (length == 0) return tokenizing_error(start, index_);
    add_token(TokenType::Regexp, position, start, length);
    return {};
  }

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
};

}  // namespace

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

bool is_valid_name_code_point(char32_t code_point, bool first) {
  const auto c = static_cast<UChar32>(code_point);
  if (first) return c == '$' || c == '_' || u_hasBinaryProperty(c, UCHAR_ID_START);
  // The underscore needs no test of its own here, as ID_Continue includes it; the two joiners,
  // U+200C and U+200D, are not in it.
  return c == '$' || c == 0x200C || c == 0x200D || u_hasBinaryProperty(c, UCHAR_ID_CONTINUE);
}

char32_t first_code_point(std::string_view utf8) {
  if (utf8.empty()) return U'\uFFFD';
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto window = static_cast<std::int32_t>(std::min<std::size_t>(4, utf8.size()));
  std::int32_t used = 0;
  UChar32 c = 0;
  U8_NEXT(bytes, used, window, c);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

}  // namespace qv::url_pattern
