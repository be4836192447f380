#include "platform/app_user_model_id.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/config.h"

namespace qv::platform {
namespace {

TEST(AppUserModelId, TheProductsIdentifierIsTakenAsItIs) {
  EXPECT_TRUE(check_app_user_model_id(load_shell_config(std::nullopt).identifier));
}

// The limit is in UTF-16 code units: a character beyond the BMP counts twice, one of two or
// three UTF-8 bytes once.
TEST(AppUserModelId, TheRulesAtTheirEdges) {
  const std::string pad(120, 'a');
  struct Case {
    std::string identifier;
    const char* broken;  // the failure's reason, or nullptr when the identifier is accepted
  } cases[] = {
      {"ru.quorvane.portal.desktop", nullptr},
      {std::string(128, 'a'), nullptr},
      {std::string(129, 'a'), "it is 129 UTF-16 code units long, more than 128"},
      {pad + "\xD0\x9A\xD0\x92\xD0\x9E\xD0\xA0\xD0\x92\xD0\x95\xD0\x99\xD0\x9D", nullptr},
      {pad + "\xD0\x9A\xD0\x92\xD0\x9E\xD0\xA0\xD0\x92\xD0\x95\xD0\x99\xD0\x9D\xD0\x9D",
       "it is 129 UTF-16 code units long, more than 128"},
      {std::string(126, 'a') + "\xF0\x9F\x98\x80", nullptr},
      {std::string(127, 'a') + "\xF0\x9F\x98\x80",
       "it is 129 UTF-16 code units long, more than 128"},
      {"ru.quorvane portal", "it contains a space"},
      {" ru.quorvane", "it contains a space"},
      {"", "it is empty"},
      {"ru.quorvane.\xC0\xAF", "it is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    const Result<void> checked = check_app_user_model_id(c.identifier);
    if (c.broken == nullptr) {
      EXPECT_TRUE(checked) << c.identifier << ": " << checked.error();
      continue;
    }
    ASSERT_FALSE(checked) << c.identifier;
    EXPECT_EQ(checked.error(),
              "the application identifier \"" + c.identifier +
                  "\" cannot be the Windows application user model ID: " + c.broken);
  }
}

}  // namespace
}  // namespace qv::platform
