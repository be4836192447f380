/*
 * Runs one table of patterns and texts through both glob_match() and GlobPattern, so the two ways
 * of matching must give the same answers.
 */
#include "base/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(GlobMatch, Table) {
  // A pattern must cover the whole text, so "main" rejects "main2". The long row of stars ends in
  // a "b" that its text lacks: a matcher that tried every split for every star would take
  // exponential time there.
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "Main", false},
      {"main", "", false},
      {"", "", true},
      {"", "main", false},
      {"*", "", true},
      {"*", "anything at all", true},
      {"m*", "main", true},
      {"*n", "main", true},
      {"*n", "mainx", false},
      {"m*n", "mn", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"*a", "aaaa", true},
      {"**", "x", true},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"?", "ж", true},  // one code point, two bytes
      {"??", "ж", false},
      {"[mw]ain", "wain", true},
      {"[mw]ain", "rain", false},
      {"[!m]ain", "main", false},
      {"[^m]ain", "wain", true},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[]]", "]", true},
      {"[a-]", "-", true},
      {"[", "[", true},  // no closing "]": an ordinary character
      {"[ab", "[ab", true},
      {"[ab", "a", false},
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"?", "\xFF", true},  // an ill-formed byte is still one code point
  };
  for (const auto& c : cases) {
    // PrintToString quotes and escapes the strings, so an empty text or the lone byte 0xFF stays
    // readable in a failure.
    EXPECT_EQ(glob_match(c.pattern, c.text), c.matches)
        << "pattern " << testing::PrintToString(std::string(c.pattern)) << " text "
        << testing::PrintToString(std::string(c.text));
    EXPECT_EQ(GlobPattern(c.pattern).matches(c.text), c.matches);
  }
}

}  // namespace
}  // namespace qv
