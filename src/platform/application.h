// The running application as its product sees it: its configuration, windows, facilities, main
// thread and background tasks. Handed to the setup hook, the web-view hooks and every command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/config.h"
#include "platform/http_client.h"
#include "platform/main_thread_port.h"
#include "platform/message_dialogs.h"
#include "platform/notifier.h"
#include "platform/url_opener.h"
#include "platform/web_view.h"
#include "platform/window.h"
#include "platform/window_directory.h"

namespace qv::platform {

// What the system shell answered when asked to start a program: ShellExecuteW's value, above 32
// once the program runs, else the reason it does not; with the system's own text for that reason
// where it has one. Systems without such a shell answer 31: nothing is associated.
struct ProgramStart {
  std::intptr_t code = 0;
  std::string system_text;
};
inline constexpr std::intptr_t kNoAssociation = 31;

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
  // Starts `task` on the background task runtime; nothing waits for it while the event loop runs.
  // When the loop ends, the task's waits for the main thread fail, the port's wait_for_end
  // returns and its HTTP requests end; run() then waits for the task to return. Any thread.
  virtual void spawn(std::function<void()> task) = 0;
  // The main thread's queue for a background task to keep: unlike the application itself it may
  // be used after the event loop has ended (it then drops the work). Any thread.
  virtual std::shared_ptr<MainThreadPort> main_thread_port() = 0;
  // The HTTPS client; a background task may keep it past the application's end. Any thread.
  virtual std::shared_ptr<HttpClient> http_client() = 0;

  // The program's own file. Any thread.
  virtual Result<std::filesystem::path> executable_path() const = 0;
  // Makes a new folder under `parent` that only the user may enter, named `folder_prefix` and a
  // few random characters, and writes `bytes` into a new file `file_name` there that only the
  // user may read and write. Returns the file's path. Any thread.
  virtual Result<std::filesystem::path> write_private_file(const std::filesystem::path& parent,
                                                           std::string_view folder_prefix,
                                                           std::string_view file_name,
                                                           std::span<const unsigned char> bytes) = 0;
  // The display name of the system's default application for files of `content_type` (a MIME
  // type); fails when there is none. Any thread.
  virtual Result<std::string> default_application_for(std::string_view content_type) = 0;
  // Starts the system's default application for `content_type` on `file`, without waiting for
  // it; fails with the system's text. Any thread.
  virtual Result<void> open_file(const std::filesystem::path& file,
                                 std::string_view content_type) = 0;
  // The program's own command-line arguments, its path excluded, as UTF-8. Any thread.
  virtual std::vector<std::string> command_line_arguments() const = 0;
  // Starts `program` (UTF-8) with `parameters`, one command-line text, through the system shell
  // with the verb "open" and a normal window, without waiting for it. Any thread.
  virtual ProgramStart shell_execute(std::string_view program, std::string_view parameters) = 0;
  // The clean-up that ends every run: closes every window and web view, as when the last window
  // has closed, and drops main-thread work still queued. For a task that ends the process itself.
  // Any thread: it runs on the main thread, and a caller elsewhere waits for it; nothing is left
  // to do once the event loop has ended.
  virtual void exit_cleanup() = 0;

  // The facilities registered with the application; null for one that was not. Any thread.
  virtual UrlOpener* url_opener() = 0;
  virtual Notifier* notifier() = 0;
  virtual MessageDialogs* message_dialogs() = 0;
};

}  // namespace qv::platform
