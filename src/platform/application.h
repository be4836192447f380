// The running application as its product sees it: its configuration, windows, facilities, main
// thread and background tasks. Handed to the setup hook, the web-view hooks and every command.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "base/result.h"
#include "platform/config.h"
#include "platform/message_dialogs.h"
#include "platform/notifier.h"
#include "platform/update_facility.h"
#include "platform/url_opener.h"
#include "platform/web_view.h"
#include "platform/window.h"
#include "platform/window_directory.h"

namespace qv::platform {

class Application : public WindowDirectory {
 public:
  virtual const ShellConfig& config() const = 0;

  // The current user's folder for application data with the application's identifier appended.
  virtual Result<std::filesystem::path> app_data_directory() const = 0;
  // Creates the folder and any missing parents; an existing one is fine. Fails, with the system's
  // text, unless the folder ends up usable for writing.
  virtual Result<void> create_directory(const std::filesystem::path& path) = 0;

  // Creates a window with its web view, shown and focused, which starts loading the start URL.
  // Labels are unique. Main thread.
  virtual Result<Window*> create_window(WindowDescription window, WebViewDescription web_view) = 0;
  // The window with this label, or null. Main thread; valid until control returns to the loop.
  Window* find_window(std::string_view label) override = 0;

  // Runs `task` on the main thread: at once when called there, otherwise queued to the event
  // loop. Tasks queued when the loop has ended are dropped unrun. Any thread.
  void run_on_main_thread(std::function<void()> task) override = 0;
  virtual bool is_main_thread() const = 0;
  // Starts `task` on the background task runtime; nothing waits for it. Any thread.
  virtual void spawn(std::function<void()> task) = 0;

  // The facilities registered with the application; null for one that was not. Any thread.
  virtual UrlOpener* url_opener() = 0;
  virtual Notifier* notifier() = 0;
  virtual const UpdateFacility* update_facility() const = 0;
  virtual MessageDialogs* message_dialogs() = 0;
};

}  // namespace qv::platform
