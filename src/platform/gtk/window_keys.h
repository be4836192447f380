// The window's keys and buttons as GDK reports them, read into the portable table's terms
// (platform/window_actions.h).
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "platform/window_actions.h"

namespace qv::platform::gtk {

// The key by its Latin meaning: with a layout whose letters are not Latin (Cyrillic, say) the
// same physical key on the first Latin layout the keyboard has, as browsers read shortcuts.
KeyPress key_press_of(const GdkEventKey* event);

// X11's extra buttons 8 and 9, which mice put at the thumb.
std::optional<MouseButton> mouse_button_of(const GdkEventButton* event);

}  // namespace qv::platform::gtk
