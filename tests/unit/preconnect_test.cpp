#include "platform/preconnect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::platform {
namespace {

TEST(PreconnectLink, TakesOnlySerialisedHttpOrigins) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"https://portal.quorvane.ru"}, "<https://portal.quorvane.ru>; rel=preconnect"},
      {{"http://127.0.0.1:8080"}, "<http://127.0.0.1:8080>; rel=preconnect"},
      {{"https://[::1]:8443"}, "<https://[::1]:8443>; rel=preconnect"},
      {{"https://a.example", "https://b.example:444"},
       "<https://a.example>; rel=preconnect, <https://b.example:444>; rel=preconnect"},
      {{}, ""},
      // Not an origin as the parser serialises it: left out.
      {{"https://portal.quorvane.ru/"}, ""},
      {{"https://portal.quorvane.ru/app"}, ""},
      {{"https://PORTAL.quorvane.ru"}, ""},
      {{"https://portal.quorvane.ru:443"}, ""},
      {{"https://user@portal.quorvane.ru"}, ""},
      {{"https://portal.quorvane.ru?x"}, ""},
      // What could end the entry or the header, or start another one.
      {{"https://portal.quorvane.ru>; rel=preload"}, ""},
      {{"https://a.example, <https://b.example>"}, ""},
      {{"https://portal.quorvane.ru\r\nSet-Cookie: a=b"}, ""},
      // No connection to make for these.
      {{"null"}, ""},
      {{"quorvane://localhost"}, ""},
      {{"wss://portal.quorvane.ru"}, ""},
      {{"file:///etc"}, ""},
      {{"", "https://a.example"}, "<https://a.example>; rel=preconnect"},
  };
  for (const auto& [origins, link] : cases) {
    EXPECT_EQ(preconnect_link(origins), link) << (origins.empty() ? "" : origins.front());
  }
}

}  // namespace
}  // namespace qv::platform
