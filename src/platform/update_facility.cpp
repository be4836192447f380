/*
 * Checks the updater settings and builds the facility only when they pass, stopping at the first
 * misfit. Absent keys are accepted, and keys not examined here stay in the stored object
 * unchanged.
 */
#include "platform/update_facility.h"

#include <array>
#include <string>
#include <string_view>

#include "base/url.h"

namespace qv::platform {
namespace {

constexpr std::array<std::string_view, 3> kInstallModes{"passive", "basicUi", "quiet"};

std::string invalid(std::string_view key, std::string_view expected) {
  return "invalid updater setting `" + std::string(key) + "`: expected " + std::string(expected);
}

Result<void> check_endpoints(const nlohmann::json& endpoints) {
  if (!endpoints.is_array()) return fail(invalid("endpoints", "a list of URLs"));
  for (const auto& endpoint : endpoints) {
    // The type test comes first because get_ref throws when the value is not a string.
    if (!endpoint.is_string() || !Url::parse(endpoint.get_ref<const std::string&>())) {
      return fail(invalid("endpoints", "a list of URLs"));
    }
  }
  return {};
}

Result<void> check_windows(const nlohmann::json& windows) {
  // Without this test a list would pass, since find on a non-object returns end() and reads as an
  // absent installMode.
  if (!windows.is_object()) return fail(invalid("windows", "an object"));
  const auto mode = windows.find("installMode");
  if (mode == windows.end()) return {};
  for (std::string_view known : kInstallModes) {
    // The comparison is exact and case-sensitive: "basicUi" passes, "basicui" does not.
    if (mode->is_string() && mode->get_ref<const std::string&>() == known) return {};
  }
  return fail(invalid("windows.installMode", "\"passive\", \"basicUi\" or \"quiet\""));
}

}  // namespace

Result<UpdateFacility> UpdateFacility::create(nlohmann::json settings) {
  if (!settings.is_object()) return fail(invalid("updater", "an object"));
  if (const auto it = settings.find("endpoints"); it != settings.end()) {
    if (auto checked = check_endpoints(*it); !checked) return fail(checked.error());
  }
  // A key present with null fails here, unlike one left out.
  if (const auto it = settings.find("pubkey"); it != settings.end() && !it->is_string()) {
    return fail(invalid("pubkey", "a string"));
  }
  if (const auto it = settings.find("windows"); it != settings.end()) {
    if (auto checked = check_windows(*it); !checked) return fail(checked.error());
  }
  return UpdateFacility(std::move(settings));
}

}  // namespace qv::platform
