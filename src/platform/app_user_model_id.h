// Windows groups a program's taskbar buttons with its shortcuts by an application user model ID,
// which the program sets for its process and each installer writes into the Start-menu shortcut.
// The application identifier is that ID as it is, never a form derived from it: a changed form in
// one place would split the grouping again.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/result.h"

namespace qv::platform {

// Windows' limit, in UTF-16 code units (what the shell counts).
inline constexpr std::size_t kAppUserModelIdMaxLength = 128;

// Whether the identifier can be the ID as it is: well-formed UTF-8, not empty, at most
// kAppUserModelIdMaxLength UTF-16 code units, no spaces. The failure says which rule it breaks.
Result<void> check_app_user_model_id(std::string_view identifier);

}  // namespace qv::platform
