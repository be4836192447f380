// An event of a window, as its listeners hear it.
#pragma once

namespace qv::platform {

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

}  // namespace qv::platform
