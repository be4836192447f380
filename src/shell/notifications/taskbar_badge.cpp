#include "shell/notifications/taskbar_badge.h"

#include "platform/threads.h"
#include "platform/window_manager.h"
#include "platform/main_thread_call.h"
#include "shell/notifications/badge.h"
#include "shell/main_window.h"

namespace qv {

Result<void> set_taskbar_badge(platform::Threads& threads, platform::WindowManager& windows,
                               std::uint32_t count) {
  return platform::call_on_main_thread<void>(threads, [&windows, count]() -> Result<void> {
    platform::Window* window = windows.find_window(kMainWindowLabel);
    if (window == nullptr) return fail("main window missing");
    const std::optional<std::string> text = badge_text(count);
    if (!text) return window->remove_overlay_icon();
    return window->set_overlay_icon(render_badge_image(*text));
  });
}

}  // namespace qv
