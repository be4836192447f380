// The commands the facilities' page scripts call, read from the scripts the program carries, so
// that a test about them follows the scripts instead of a list of its own.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "platform/facility.h"

namespace qv::testing {

inline constexpr platform::FacilityKind kAllFacilityKinds[] = {
    platform::FacilityKind::kUrlOpener, platform::FacilityKind::kNotification,
    platform::FacilityKind::kMessageDialog};

inline std::vector<std::string> facility_page_script_commands() {
  std::vector<std::string> scripts;
  for (platform::FacilityKind kind : kAllFacilityKinds) {
    if (!platform::append_facility_page_scripts(kind, scripts)) return {};
  }
  std::vector<std::string> commands;
  const std::regex call(R"re(\binvoke\(\s*"([^"]+)")re");
  for (const std::string& script : scripts) {
    for (std::sregex_iterator it(script.begin(), script.end(), call), end; it != end; ++it) {
      commands.push_back((*it)[1].str());
    }
  }
  return commands;
}

}  // namespace qv::testing
