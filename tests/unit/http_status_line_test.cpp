/*
 * Table tests for two parsers of raw HTTP header lines: one takes the reason phrase from a status
 * line, the other splits a field into name and value. Each gives nothing for a line of the other's
 * form or for a bare line ending.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "base/http_status.h"

namespace qv {
namespace {

// An empty phrase differs from no result: "HTTP/1.1 500 \r\n" is a status line and gives "", while
// codes of two or four digits give nothing.
TEST(HttpStatusLine, ReasonPhrase) {
  const struct {
    std::string_view line;
    std::optional<std::string_view> reason;
  } rows[] = {
      {"HTTP/1.1 404 Not Found\r\n", "Not Found"},
      {"HTTP/1.0 200 OK\n", "OK"},
      {"HTTP/1.1 418 I'm a teapot\r\n", "I'm a teapot"},
      {"HTTP/1.1 500 \r\n", ""},                          // a blank and no phrase
      {"HTTP/2 204\r\n", ""},                             // HTTP/2 has none
      {"HTTP/1.1 404 Not  Found  \r\n", "Not  Found  "},  // the server's own words, as sent
      {"Content-Type: text/html\r\n", std::nullopt},
      {"HTTP/1.1 40 Short\r\n", std::nullopt},
      {"HTTP/1.1 4040 Long\r\n", std::nullopt},
      {"HTTP/1.1\r\n", std::nullopt},
      {"\r\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(http_status_line_reason(row.line), row.reason) << row.line;
  }
}

TEST(HttpHeaderField, SplitsAtTheFirstColonAndTrimsBothSides) {
  // Later colons belong to the value, so the Location row keeps its port. Blanks inside a value
  // stay as sent.
  const struct {
    const char* line;
    const char* name;  // null: not a header line
    const char* value;
  } rows[] = {
      {"Content-Type: text/plain\r\n", "Content-Type", "text/plain"},
      {"Location:https://a.test:8443/x\r\n", "Location", "https://a.test:8443/x"},
      {"X-Empty:\r\n", "X-Empty", ""},
      {"X-Spaced \t:  two  words \t\r\n", "X-Spaced", "two  words"},
      {"HTTP/1.1 200 OK\r\n", nullptr, nullptr},
      {"\r\n", nullptr, nullptr},
  };
  for (const auto& row : rows) {
    const auto field = http_header_field(row.line);
    if (row.name == nullptr) {
      EXPECT_FALSE(field.has_value()) << row.line;
      continue;
    }
    ASSERT_TRUE(field.has_value()) << row.line;
    EXPECT_EQ(field->name, row.name);
    EXPECT_EQ(field->value, row.value);
  }
}

}  // namespace
}  // namespace qv
