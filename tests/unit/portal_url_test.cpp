#include "shell/portal_url.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "shell/build_config.h"
#include "test_process.h"

namespace qv {
namespace {

const std::string kDefault = std::string("https://") + build::kPortalHost + "/";

// Sets or clears the variable for one test and restores what was there before.
class PortalUrlEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv(kPortalUrlVariable)) saved_ = old;
  }
  void TearDown() override { testing::set_environment_variable(kPortalUrlVariable, saved_); }
  // False when the system's environment cannot hold the value at all.
  static bool set(const std::optional<std::string>& value) {
    return testing::set_environment_variable(kPortalUrlVariable, value);
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(PortalUrlEnvironment, ResolvesEachValue) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      // Nothing usable: the default.
      {std::nullopt, kDefault},
      {"", kDefault},
      {"   \t  ", kDefault},
      {"\r\n", kDefault},
      {"\xE3\x80\x80\xC2\xA0", kDefault},  // U+3000, U+00A0 only
      {"portal.example.com", kDefault},    // no scheme: not an absolute URL
      {"/relative/path", kDefault},
      {"http://", kDefault},
      {"https://exa mple.com/", kDefault},  // blank inside the host
      {"\xFF", kDefault},                   // not Unicode text
      {"https://example.com/\xFF", kDefault},
      {"https://example.com/\xED\xA0\x80", kDefault},  // encoded lone surrogate
      // Used, trimmed and normalised.
      {"https://staging.example.com", "https://staging.example.com/"},
      {"  https://staging.example.com/  ", "https://staging.example.com/"},
      {"https://staging.example.com/\n", "https://staging.example.com/"},
      {"\r\nhttps://staging.example.com/\r\n", "https://staging.example.com/"},
      {"\xC2\xA0https://staging.example.com/\xE3\x80\x80", "https://staging.example.com/"},
      {"HTTPS://Portal.Example.COM:443", "https://portal.example.com/"},
      {"HTTP://LOCALHOST:80", "http://localhost/"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
      {"https://portal.example.com/app/sub", "https://portal.example.com/app/sub"},
      {"https://portal.example.com/app/?x=1#top", "https://portal.example.com/app/?x=1#top"},
      {"https://user:pw@portal.example.com/", "https://user:pw@portal.example.com/"},
      {"https://portal.example.com/a b", "https://portal.example.com/a%20b"},
      {"https://ПРИМЕР.рф", "https://xn--e1afmkfd.xn--p1ai/"},
      // Any scheme the standard accepts.
      {"portal.example.com:8443", "portal.example.com:8443"},
      {"localhost:3000", "localhost:3000"},
      {"file:///srv/portal/index.html", "file:///srv/portal/index.html"},
      {"data:text/html,hi", "data:text/html,hi"},
      {"quorvane://localhost/index.html", "quorvane://localhost/index.html"},
  };
  for (const auto& [value, expected] : cases) {
    // Bytes that are not UTF-8 cannot even be set on Windows, whose environment is UTF-16; an
    // encoded lone surrogate there is the unpaired UTF-16 surrogate itself.
    if (!set(value)) continue;
    const PortalUrl portal = resolve_portal_url();
    EXPECT_EQ(portal.text, expected) << ::testing::PrintToString(value);
    EXPECT_EQ(portal.text, portal.url.href());
  }
}

TEST_F(PortalUrlEnvironment, TheDefaultIsTheHttpsOriginOfThePortalHost) {
  set(std::nullopt);
  const PortalUrl portal = resolve_portal_url();
  EXPECT_EQ(portal.text, kDefault);
  EXPECT_EQ(portal.url.scheme(), "https");
  ASSERT_TRUE(portal.url.host().has_value());
  EXPECT_EQ(portal.url.host()->text, build::kPortalHost);
  EXPECT_FALSE(portal.url.port().has_value());
  EXPECT_EQ(portal.url.path(), "/");
  EXPECT_FALSE(portal.url.query().has_value());
  EXPECT_FALSE(portal.url.fragment().has_value());
  EXPECT_EQ(default_portal_url().text, kDefault);
}

TEST_F(PortalUrlEnvironment, ReadsTheEnvironmentOnEveryCall) {
  set("https://one.example/");
  EXPECT_EQ(resolve_portal_url().text, "https://one.example/");
  set("https://two.example/");
  EXPECT_EQ(resolve_portal_url().text, "https://two.example/");
  set(std::nullopt);
  EXPECT_EQ(resolve_portal_url().text, kDefault);
}

}  // namespace
}  // namespace qv
