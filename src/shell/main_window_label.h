// The label of the shell's one window: commands, the permission table and in-window navigation
// all find the main window by it.
#pragma once

#include <string_view>

namespace qv {

inline constexpr std::string_view kMainWindowLabel = "main";

}  // namespace qv
