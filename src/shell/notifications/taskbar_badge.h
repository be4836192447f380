// The unread count on the main window's taskbar entry: drawn as the badge picture and laid over
// the entry, or removed for 0.
#pragma once

#include <cstdint>

#include "base/result.h"

namespace qv {

namespace platform {
class Threads;
class WindowManager;
}  // namespace platform

// Always works on the main window, whichever window asked. Callable from any thread; off the
// main thread it waits for the main thread to carry the change out.
Result<void> set_taskbar_badge(platform::Threads& threads, platform::WindowManager& windows,
                               std::uint32_t count);

}  // namespace qv
