/*
 * Checks that a URL counts as the built-in pages' origin only with the local scheme, the local
 * host and no port. Each row must parse before it is judged, so a false row is a well-formed URL
 * that is still refused.
 */
#include "platform/local_content.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::platform {
namespace {

TEST(IsLocalContentOrigin, OnlyTheLocalSchemeAndHostWithoutPort) {
  const std::pair<const char*, bool> cases[] = {
      {"quorvane://localhost", true},
      {"quorvane://localhost/", true},
      {"quorvane://localhost/index.html", true},
      {"quorvane://localhost/assets/index-DSMBgKoT.js?x#y", true},
      {"QUORVANE://localhost/", true},  // schemes are case-insensitive
      {"quorvane://localhost:1420/", false},
      {"quorvane://other/", false},
      {"quorvane://localhost.evil.example/", false},
      {"quorvane:localhost", false},
      {"quorvane:///index.html", false},
      {"https://localhost/", false},
      {"http://localhost:1420/", false},
      {"quorvane-ipc://localhost/", false},
  };
  for (const auto& [text, local] : cases) {
    auto url = Url::parse(text);
    ASSERT_TRUE(url.has_value()) << text;
    EXPECT_EQ(is_local_content_origin(*url), local) << text;
  }
  // Ties the three constants together: changing the scheme or the host without the joined origin
  // fails here.
  EXPECT_EQ(std::string(kLocalScheme) + "://" + std::string(kLocalHost), kLocalOrigin);
}

}  // namespace
}  // namespace qv::platform
