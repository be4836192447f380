// UTF-8 <-> UTF-16 for the system's W functions: strict both ways.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/wide_text.h"

namespace {

using qv::platform::win32::narrow;
using qv::platform::win32::wide;

TEST(WideText, ConvertsUnicodeBothWays) {
  using namespace std::string_literals;
  const struct {
    std::string utf8;
    std::wstring utf16;
  } rows[] = {
      {"", L""},
      {"plain ascii", L"plain ascii"},
      {"Кворвейн", L"\u041a\u0432\u043e\u0440\u0432\u0435\u0439\u043d"},
      {"\xF0\x9F\x98\x80 smile", L"\xD83D\xDE00 smile"},  // outside the basic plane: a pair
      {"a\0b"s, L"a\0b"s},                                // an embedded NUL is kept
      {"\xEF\xBF\xBF", L"\xFFFF"},                        // a noncharacter is still Unicode
  };
  for (const auto& row : rows) {
    const auto utf16 = wide(row.utf8);
    ASSERT_TRUE(utf16.has_value()) << row.utf8;
    EXPECT_EQ(*utf16, row.utf16) << row.utf8;
    const auto utf8 = narrow(row.utf16);
    ASSERT_TRUE(utf8.has_value()) << row.utf8;
    EXPECT_EQ(*utf8, row.utf8);
  }
}

TEST(WideText, RefusesBytesThatAreNotUtf8) {
  const char* const rows[] = {
      "\xC0\xAF",          // overlong "/"
      "\xE0\x80\xAF",      // overlong "/" in three bytes
      "\xED\xA0\x80",      // a surrogate encoded in UTF-8
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\x80",              // a lone continuation byte
      "abc\xE2\x82",       // cut short at the end
      "\xFF",
  };
  for (const char* row : rows) {
    const auto utf16 = wide(row);
    EXPECT_FALSE(utf16.has_value()) << "accepted " << testing::PrintToString(std::string(row));
  }
}

TEST(WideText, RefusesUnpairedSurrogates) {
  const std::wstring rows[] = {
      L"\xD83D",        // a high surrogate at the end
      L"\xD83Dx",       // a high surrogate before something else
      L"x\xDE00",       // a low surrogate alone
      L"\xDE00\xD83D",  // the two halves in the wrong order
  };
  for (const auto& row : rows) {
    const auto utf8 = narrow(row);
    EXPECT_FALSE(utf8.has_value()) << "accepted a text of " << row.size() << " units";
  }
}

}  // namespace
