// Icons to and from RGBA pictures: the program's own icon resource read as pixels, and pictures
// (the default window icon, the taskbar overlay) turned into icons with per-pixel transparency.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>

#include "platform/window_icon.h"
#include "platform/win32/handles.h"

namespace qv::platform::win32 {

// The resource number of the program's own icon.
inline constexpr int kProgramIconResource = 32512;

// The icon's colour and mask bitmaps as an RGBA picture of the icon's own size, through the
// portable conversion; nothing for a monochrome icon or bitmaps that cannot be read.
std::optional<RgbaImage> icon_pixels(HICON icon);

// The icon resource `resource` of `module` at `reported_width` x `reported_height` (as
// GetSystemMetrics reports the large-icon size; below 1 counts as 32), as RGBA; nothing when the
// module has no such icon or it cannot be read.
std::optional<RgbaImage> read_icon_resource(HMODULE module, int resource, int reported_width,
                                            int reported_height);

// An icon showing `rgba` (width * height pixels, straight alpha) with its transparency: a 32-bit
// colour bitmap carrying the alpha, and a mask that marks the fully transparent pixels for those
// who draw the mask alone. Null when the system cannot make one or the buffer does not fit.
IconHandle icon_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                          std::uint32_t height);

}  // namespace qv::platform::win32
