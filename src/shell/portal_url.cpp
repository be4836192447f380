#include "shell/portal_url.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/environment.h"
#include "base/text.h"
#include "shell/build_config.h"

namespace qv {
namespace {

PortalUrl from_url(Url url) {
  std::string text = url.href();
  return PortalUrl{std::move(url), std::move(text)};
}

}  // namespace

PortalUrl default_portal_url() {
  auto url = Url::parse(std::string("https://") + build::kPortalHost + "/");
  if (!url) {
    // A defect of the build (an unusable portal host), not a run-time condition.
    std::fputs("default portal URL is valid\n", stderr);
    std::abort();
  }
  return from_url(std::move(*url));
}

PortalUrl resolve_portal_url() {
  const auto value = environment_variable(kPortalUrlVariable);
  if (!value || !*value) return default_portal_url();  // not Unicode, or not set
  const std::string_view trimmed = trim_white_space(**value);
  if (trimmed.empty()) return default_portal_url();
  if (auto url = Url::parse(trimmed)) return from_url(std::move(*url));
  return default_portal_url();
}

}  // namespace qv
