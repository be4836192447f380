// The picture over a window's taskbar button, through the taskbar's ITaskbarList4.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include "base/result.h"
#include "platform/overlay_image.h"
#include "platform/win32/handles.h"

namespace qv::platform::win32 {

// The shell's taskbar object, initialised; null where there is none. Main thread, with COM
// initialised on it.
ComPtr<ITaskbarList4> open_taskbar();

// Lays `image` over the taskbar button of `window` through `taskbar` (an icon with the picture's
// per-pixel transparency, no accessibility description), or removes the overlay when `image` is
// null. Fails only when the picture cannot be made into an icon; what the taskbar answers is
// ignored, as is a missing taskbar (null).
Result<void> set_taskbar_overlay(ITaskbarList4* taskbar, HWND window, const OverlayImage* image);

}  // namespace qv::platform::win32
