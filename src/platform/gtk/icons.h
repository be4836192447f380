// Pictures for GTK: the program's icon decoded from its embedded PNG, RGBA pictures as pixbufs,
// and the taskbar overlay laid over the icon's corner (X11 taskbars show the window icon).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>
#include <span>

#include "platform/gtk/gobject_ptr.h"
#include "platform/overlay_image.h"
#include "platform/window_icon.h"

namespace qv::platform::gtk {

std::optional<RgbaImage> decode_png(std::span<const unsigned char> png);

GObjectPtr<GdkPixbuf> to_pixbuf(const RgbaImage& image);

// `icon` (may be null) with `overlay` scaled to half its size over its bottom-right corner; the
// overlay alone when there is no icon.
GObjectPtr<GdkPixbuf> icon_with_overlay(GdkPixbuf* icon, const OverlayImage& overlay);

}  // namespace qv::platform::gtk
