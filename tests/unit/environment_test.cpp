/*
 * Sets a real variable of the test process and reads it back through environment_variable. The
 * result has two layers: the outer one fails when the value is not Unicode, the inner one is empty
 * when the variable is unset.
 */
#include "base/environment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_process.h"

namespace qv {
namespace {

constexpr char kName[] = "QV_ENVIRONMENT_TEST";

TEST(EnvironmentVariable, UnicodeValuesComeBackAsUtf8AndOthersFail) {
  // The bytes ED A0 80 would spell U+D800 and ED B0 80 U+DC00, code points that UTF-8 does not
  // allow.
  const struct {
    const char* value;
    bool unicode;
  } rows[] = {
      {"https://portal.example/", true},
      {"Кворвейн", true},
      {"a\U0001F4ECb", true},     // beyond the BMP: a surrogate pair in UTF-16
      {"x\xED\xA0\x80y", false},  // a lone (high) surrogate
      {"\xED\xB0\x80", false},    // a lone low surrogate
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(testing::set_environment_variable(kName, row.value)) << row.value;
    const auto read = environment_variable(kName);
    if (row.unicode) {
      ASSERT_TRUE(read.has_value()) << row.value << ": " << read.error();
      EXPECT_EQ(read->value_or("(unset)"), row.value);
    } else {
      EXPECT_FALSE(read.has_value()) << row.value;
    }
  }
  // Removes the variable, which also leaves nothing behind for other tests in this process.
  ASSERT_TRUE(testing::set_environment_variable(kName, std::nullopt));
  const auto unset = environment_variable(kName);
  ASSERT_TRUE(unset.has_value());
  EXPECT_EQ(*unset, std::nullopt);
}

}  // namespace
}  // namespace qv
