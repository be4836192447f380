// Glob patterns for labels (window and web-view names): "*" matches any run of code points,
// "?" exactly one, "[...]" one of a set ("[a-z]", "[!0-9]" or "[^0-9]" negated); every other
// character, and a "[" without its closing "]", matches itself.
#pragma once

#include <string>
#include <string_view>

namespace qv {

class GlobPattern {
 public:
  explicit GlobPattern(std::string pattern) : text_(std::move(pattern)) {}

  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace qv
