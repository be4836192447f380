#include "platform/gtk/window_keys.h"

namespace qv::platform::gtk {
namespace {

Key key_of(guint keyval) {
  switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_F5:
      return Key::kF5;
    case GDK_KEY_r:
      return Key::kR;
    case GDK_KEY_p:
      return Key::kP;
    case GDK_KEY_f:
      return Key::kF;
    case GDK_KEY_F3:
      return Key::kF3;
    case GDK_KEY_g:
      return Key::kG;
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      return Key::kPlus;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      return Key::kMinus;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:  // the keypad's 0 with Num Lock off
      return Key::kZero;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return Key::kLeft;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return Key::kRight;
    case GDK_KEY_Back:
      return Key::kBrowserBack;
    case GDK_KEY_Forward:
      return Key::kBrowserForward;
    case GDK_KEY_Refresh:
    case GDK_KEY_Reload:
      return Key::kBrowserRefresh;
    default:
      return Key::kOther;
  }
}

bool is_latin(guint keyval) {
  return keyval < 0x100;
}

}  // namespace

KeyPress key_press_of(const GdkEventKey* event) {
  KeyPress press;
  press.ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  press.shift = (event->state & GDK_SHIFT_MASK) != 0;
  press.alt = (event->state & GDK_MOD1_MASK) != 0;
  press.super = (event->state & (GDK_SUPER_MASK | GDK_META_MASK | GDK_HYPER_MASK)) != 0;
  press.key = key_of(event->keyval);
  // Known, a Latin layout's other key, or no character at all (Home, F1): nothing to look up.
  if (press.key != Key::kOther || is_latin(event->keyval) ||
      gdk_keyval_to_unicode(event->keyval) == 0) {
    return press;
  }
  // A letter of another script: what the same key types in a Latin group of the keyboard.
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  for (gint group = 0; group < 4; ++group) {
    if (group == event->group) continue;
    guint keyval = 0;
    if (!gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                             static_cast<GdkModifierType>(event->state), group,
                                             &keyval, nullptr, nullptr, nullptr)) {
      continue;
    }
    if (!is_latin(keyval)) continue;
    press.key = key_of(keyval);
    break;
  }
  return press;
}

std::optional<MouseButton> mouse_button_of(const GdkEventButton* event) {
  switch (event->button) {
    case 8:
      return MouseButton::kBack;
    case 9:
      return MouseButton::kForward;
    default:
      return std::nullopt;
  }
}

}  // namespace qv::platform::gtk
