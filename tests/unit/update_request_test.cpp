/*
 * Checks how an update endpoint template becomes a request URL. update_request_url fills in values
 * of a RunningCopy, first for percent-encoded placeholders and then for literal ones, and parses
 * the outcome, so a bad template or a bad value both surface as an error. The helpers build the
 * copy and reduce a result to its href for comparison.
 */
#include "shell/update/update_request.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/config.h"

namespace qv {
namespace {

// Version and architecture are fixed at 0.1.9 and x86_64, so the expected URLs below depend on
// these two arguments alone.
RunningCopy copy_on(std::string target, std::string installer_kind) {
  return {.version = "0.1.9",
          .semantic_version = SemVer{0, 1, 9, {}, {}},
          .target = std::move(target),
          .arch = "x86_64",
          .installer_kind = std::move(installer_kind)};
}

const RunningCopy kLinux = copy_on("linux", "deb");

// On failure this records the error and returns "", so the caller's comparison fails too but the
// remaining checks still run.
std::string request(std::string_view endpoint, const RunningCopy& values = kLinux) {
  const auto url = update_request_url(endpoint, values);
  EXPECT_TRUE(url.has_value()) << endpoint << ": " << (url ? "" : url.error());
  return url ? url->href() : "";
}

TEST(UpdateRequestUrl, FillsTheConfiguredEndpoint) {
  const auto config = load_shell_config(std::nullopt);
  ASSERT_FALSE(config.updater.endpoints.empty());
  const std::string endpoint = config.updater.endpoints.front();
  const auto url = update_request_url(endpoint, kLinux);
  ASSERT_TRUE(url.has_value()) << url.error();
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->pathname(), "/downloads/apps/updates/linux-x86_64.json");
  const auto windows = update_request_url(endpoint, copy_on("windows", "nsis"));
  ASSERT_TRUE(windows.has_value());
  EXPECT_EQ(windows->pathname(), "/downloads/apps/updates/windows-x86_64.json");
}

TEST(UpdateRequestUrl, ReplacesEveryPlaceholderLiterallyAndPercentEncoded) {
  EXPECT_EQ(request("https://u.example/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}"),
            "https://u.example/linux/x86_64/0.1.9/deb");
  EXPECT_EQ(request("https://u.example/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D?v=%7B%7Bcurrent_version"
                    "%7D%7D&k=%7B%7Bbundle_type%7D%7D"),
            "https://u.example/linux-x86_64?v=0.1.9&k=deb");
  // A repeated placeholder is replaced at each place it occurs, in the query and the fragment as
  // well as the path.
  EXPECT_EQ(request("https://u.example/{{target}}/{{target}}?t={{target}}#{{arch}}"),
            "https://u.example/linux/linux?t=linux#x86_64");
  EXPECT_EQ(request("https://u.example/{{bundle_type}}", copy_on("windows", "unknown")),
            "https://u.example/unknown");
  // Anything else in braces stays, encoded by the URL parser.
  EXPECT_EQ(request("https://u.example/{{other}}"), "https://u.example/%7B%7Bother%7D%7D");
  // The encoded form is matched with upper-case hex digits. Lower-case %7b is not a placeholder,
  // and the URL parser leaves existing escapes as they are.
  EXPECT_EQ(request("https://u.example/%7b%7btarget%7d%7d"),
            "https://u.example/%7b%7btarget%7d%7d");
}

// Traced: %7B%7Btarget%7D%7D becomes {{arch}} in the first pass, and the second pass turns that
// into x86_64. With the passes swapped, {{arch}} would be left in the path.
TEST(UpdateRequestUrl, PercentEncodedFormsAreReplacedFirst) {
  // A value that itself spells a literal placeholder is replaced again in the second pass, as
  // the order (encoded forms, then literal forms) implies.
  EXPECT_EQ(request("https://u.example/%7B%7Btarget%7D%7D", copy_on("{{arch}}", "deb")),
            "https://u.example/x86_64");
}

TEST(UpdateRequestUrl, FailsWhenTheResultIsNotAUrl) {
  // In order: empty text, a relative reference with no base to resolve it, a space in the host,
  // and a port above 65535.
  const char* bad[] = {"", "downloads/{{target}}.json", "https://exa mple.com/{{target}}",
                       "https://{{target}}:99999/"};
  for (const char* endpoint : bad) {
    const auto url = update_request_url(endpoint, kLinux);
    ASSERT_FALSE(url.has_value()) << endpoint;
    EXPECT_TRUE(url.error().starts_with("the update endpoint is not a valid URL: ")) << url.error();
  }
  // A value that breaks the host.
  EXPECT_FALSE(
      update_request_url("https://{{target}}.example/", copy_on("a b", "deb")).has_value());
}

}  // namespace
}  // namespace qv
