// Relays the main window's focus into the page, so the bridge object's windowFocused follows the
// native window as well as the page's own focus events.
#pragma once

#include <optional>
#include <string>

#include "platform/window_event.h"

namespace qv {

// Sets windowFocused when the bridge object exists; never throws into the page.
std::string focus_relay_script(bool focused);

// The script to evaluate in the main web view for `event`: one per focus change, none for any
// other event. Evaluation failures are to be ignored.
std::optional<std::string> focus_relay(const platform::WindowEvent& event);

}  // namespace qv
