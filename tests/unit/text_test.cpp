#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qv {
namespace {

using namespace std::string_view_literals;

struct TrimCase {
  std::string_view input;
  std::string_view expected;
};

TEST(TrimWhiteSpace, RemovesExactlyTheWhiteSpaceCodePointsAtBothEnds) {
  const TrimCase cases[] = {
      {""sv, ""sv},
      {"abc"sv, "abc"sv},
      {"  abc  "sv, "abc"sv},
      {"\t\n\v\f\r abc \r\n"sv, "abc"sv},
      {" a \t b "sv, "a \t b"sv},  // inside is left alone
      {" \t \n "sv, ""sv},
      {"\xC2\x85"
       "abc"
       "\xC2\x85"sv,
       "abc"sv},  // U+0085
      {"\xC2\xA0"
       "abc"
       "\xC2\xA0"sv,
       "abc"sv},  // U+00A0
      {"\xE1\x9A\x80"
       "abc"sv,
       "abc"sv},  // U+1680
      {"\xE2\x80\x80"
       "abc"
       "\xE2\x80\x8A"sv,
       "abc"sv},  // U+2000, U+200A
      {"\xE2\x80\xA8"
       "abc"
       "\xE2\x80\xA9"sv,
       "abc"sv},  // U+2028, U+2029
      {"\xE2\x80\xAF"
       "abc"
       "\xE2\x81\x9F"sv,
       "abc"sv},  // U+202F, U+205F
      {"\xE3\x80\x80"
       "Кворвейн"
       "\xE3\x80\x80"sv,
       "Кворвейн"sv},  // U+3000
      // Look-alikes without the White_Space property stay.
      {"\xE2\x80\x8B"
       "abc"sv,
       "\xE2\x80\x8B"
       "abc"sv},  // U+200B zero width space
      {"\xEF\xBB\xBF"
       "abc"sv,
       "\xEF\xBB\xBF"
       "abc"sv},  // U+FEFF
      {"\xE1\xA0\x8E"
       "abc"sv,
       "\xE1\xA0\x8E"
       "abc"sv},  // U+180E
      {"\x1C"
       "abc"
       "\x1F"sv,
       "\x1C"
       "abc"
       "\x1F"sv},  // information separators
      {"\0abc\0"sv, "\0abc\0"sv},
      // Ill-formed sequences are not white space: trimming stops at them.
      {" \xFF abc "sv, "\xFF abc"sv},
      {" abc \xC2"sv, "abc \xC2"sv},
      {"\xE2\x80 x"sv, "\xE2\x80 x"sv},
      {" \xED\xA0\x80 "sv, "\xED\xA0\x80"sv},  // encoded surrogate
      {"\xC2"sv, "\xC2"sv},
      {"\x85 "sv, "\x85"sv},  // lone continuation byte, not U+0085
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white_space(c.input), c.expected)
        << testing::PrintToString(std::string(c.input));
  }
}

TEST(TrimWhiteSpace, ReturnsAViewIntoTheInput) {
  const std::string text = "  abc  ";
  const std::string_view trimmed = trim_white_space(text);
  EXPECT_EQ(trimmed.data(), text.data() + 2);
}

TEST(IsValidUtf8, AcceptsWellFormedAndRefusesIllFormedText) {
  const std::pair<std::string_view, bool> cases[] = {
      {""sv, true},
      {"abc"sv, true},
      {"Кворвейн"sv, true},
      {"\xF0\x9F\x98\x80"sv, true},  // U+1F600
      {"\xF4\x8F\xBF\xBF"sv, true},  // U+10FFFF
      {"a\0b"sv, true},
      {"\xFF"sv, false},
      {"\x80"sv, false},              // lone continuation byte
      {"\xC0\xAF"sv, false},          // overlong "/"
      {"\xE0\x80\xAF"sv, false},      // overlong "/"
      {"\xED\xA0\x80"sv, false},      // surrogate U+D800
      {"\xED\xBF\xBF"sv, false},      // surrogate U+DFFF
      {"\xF4\x90\x80\x80"sv, false},  // above U+10FFFF
      {"\xE2\x82"sv, false},          // truncated
      {"abc\xF0\x9F\x98"sv, false},   // truncated at the end
      {"\xC3\x28"sv, false},          // bad continuation
  };
  for (const auto& [input, valid] : cases) {
    EXPECT_EQ(is_valid_utf8(input), valid) << testing::PrintToString(std::string(input));
  }
}

struct CutCase {
  std::string_view input;
  std::size_t n;
  std::string_view expected;
};

TEST(CutCodePoints, KeepsTheFirstNCodePoints) {
  const CutCase cases[] = {
      {""sv, 3, ""sv},
      {"abc"sv, 0, ""sv},
      {"abc"sv, 2, "ab"sv},
      {"abc"sv, 3, "abc"sv},
      {"abc"sv, 10, "abc"sv},
      {"Кворвейн"sv, 3, "Кво"sv},
      {"a\xF0\x9F\x98\x80"
       "b"sv,
       2, "a\xF0\x9F\x98\x80"sv},
      // An ill-formed sequence counts as one code point.
      {"\xFF"
       "ab"sv,
       1, "\xFF"sv},
      {"\xE2\x82"
       "ab"sv,
       1, "\xE2\x82"sv},
      {"a\xF0\x9F\x98"sv, 5, "a\xF0\x9F\x98"sv},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cut_code_points(c.input, c.n), c.expected)
        << testing::PrintToString(std::string(c.input)) << " n=" << c.n;
  }
}

TEST(Utf8Helpers, NeverReadPastTheEndOfTheView) {
  // The bytes after the view would complete the sequence; a reader that looks past the view's
  // end would take them.
  const std::string buffer = "a\xE2\x82\xAC \xE2\x80\x80";
  const std::string_view view(buffer.data(), 3);  // "a" + the first two bytes of "€"
  EXPECT_EQ(cut_code_points(view, 2), view);
  EXPECT_EQ(trim_white_space(view), view);
  EXPECT_FALSE(is_valid_utf8(view));

  const std::string_view spaces(buffer.data() + 4, 3);  // " " + the first two bytes of U+2000
  EXPECT_EQ(trim_white_space(spaces), spaces.substr(1));
}

}  // namespace
}  // namespace qv
