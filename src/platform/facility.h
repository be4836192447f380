// The platform's facilities: native services registered with the application in a chosen order,
// each adding its page scripts to every document.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace qv::platform {

enum class FacilityKind { kUrlOpener, kNotification, kMessageDialog };

// Appends the texts of the facility's page scripts, run at document start in every frame, to
// `scripts`; fails naming a script the program lacks.
Result<void> append_facility_page_scripts(FacilityKind kind, std::vector<std::string>& scripts);

}  // namespace qv::platform
