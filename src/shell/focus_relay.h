// Relays the main window's focus into the page, so the bridge object's windowFocused follows the
// native window as well as the page's own focus events.
#pragma once

#include <optional>
#include <string>

namespace qv {

// An event of the main window, as far as the relay needs to tell them apart.
struct WindowEvent {
  enum class Kind {
    Focus,
    Resized,
    Moved,
    CloseRequested,
    Destroyed,
    ScaleFactorChanged,
    DragDrop,
    ThemeChanged,
  };
  Kind kind;
  bool focused = false;  // Focus only: the window gained (true) or lost (false) focus
};

// Sets windowFocused when the bridge object exists; never throws into the page.
std::string focus_relay_script(bool focused);

// The script to evaluate in the main web view for `event`: one per focus change, none for any
// other event. Evaluation failures are to be ignored.
std::optional<std::string> focus_relay(const WindowEvent& event);

}  // namespace qv
