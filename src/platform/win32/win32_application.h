// The application on Win32: the message loop on the main thread (with a message-only window that
// receives the application's own messages), threads for background tasks (ended and joined when
// the loop ends), the windows and the facilities registered with it.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/application.h"
#include "platform/assembly.h"
#include "platform/backend.h"
#include "platform/command_layer.h"
#include "platform/win32/handles.h"
#include "platform/win32/main_thread_queue.h"
#include "platform/win32/win32_window.h"
#include "platform/win32/winhttp_client.h"

namespace qv::platform::win32 {

class Win32Application final : public Application, public RunnableApplication {
  struct Key {};

 public:
  // The calling thread becomes the main thread. `web_views` makes each window's web view.
  static Result<std::unique_ptr<Win32Application>> create(ApplicationAssembly assembly,
                                                          ShellConfig config,
                                                          WebViewFactory web_views);
  Win32Application(Key, ShellConfig config, CommandLayer command_layer, SetupHook setup_hook,
                   WebViewFactory web_views);
  ~Win32Application() override;
  Win32Application(const Win32Application&) = delete;
  Win32Application& operator=(const Win32Application&) = delete;

  // Application.
  const ShellConfig& config() const override { return config_; }
  Result<std::filesystem::path> app_data_directory() const override;
  Result<void> create_directory(const std::filesystem::path& path) override;
  Result<Window*> create_window(WindowDescription window, WebViewDescription web_view) override;
  Window* find_window(std::string_view label) override;
  void run_on_main_thread(std::function<void()> task) override;
  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  void spawn(std::function<void()> task) override;
  std::shared_ptr<MainThreadPort> main_thread_port() override { return queue_; }
  std::shared_ptr<HttpClient> http_client() override { return http_client_; }
  Result<std::filesystem::path> executable_path() const override;
  Result<std::filesystem::path> write_private_file(const std::filesystem::path& parent,
                                                   std::string_view folder_prefix,
                                                   std::string_view file_name,
                                                   std::span<const unsigned char> bytes) override;
  Result<std::string> default_application_for(std::string_view content_type) override;
  Result<void> open_file(const std::filesystem::path& file,
                         std::string_view content_type) override;
  std::vector<std::string> command_line_arguments() const override;
  ProgramStart shell_execute(std::string_view program, std::string_view parameters) override;
  void exit_cleanup() override;
  UrlOpener* url_opener() override { return url_opener_.get(); }
  Notifier* notifier() override { return notifier_.get(); }
  MessageDialogs* message_dialogs() override { return message_dialogs_.get(); }

  // RunnableApplication.
  Result<void> run() override;

  // The icon its windows carry (null: the system's), for windows a web view opens itself.
  HICON default_window_icon() const { return default_icon_.get(); }
  // The web views of this application's windows, for a factory that needs the application.
  void set_web_views(WebViewFactory web_views) { web_views_ = std::move(web_views); }
  // Ends the loop with `error` as run()'s failure (the first such error is kept): for what fails
  // after the window was made, as the web view engine starting up in the background. Main thread.
  void fail_running(std::string error);

  // For the web views of this backend: the command layer that answers their pages' IPC calls,
  // and the platform's page scripts for every frame (the IPC entry point, then the facilities'
  // scripts in the order of registration).
  CommandLayer& command_layer() { return command_layer_; }
  const std::vector<std::string>& frame_scripts() const { return frame_scripts_; }

 private:
  static LRESULT CALLBACK message_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  Result<void> open_message_window();
  Result<void> add_facilities(const std::vector<FacilityKind>& kinds);
  void run_setup();
  void window_destroyed(Win32Window& window);
  void close_everything();
  // Tells background tasks that the application has ended (their waits for the main thread fail,
  // their requests end) and waits for them to return. Main thread, after the loop.
  void end_background_tasks();

  ShellConfig config_;
  CommandLayer command_layer_;
  SetupHook setup_hook_;
  WebViewFactory web_views_;
  std::thread::id main_thread_;
  bool com_initialised_ = false;
  WindowHandle message_window_;
  std::shared_ptr<MainThreadQueue> queue_;
  std::shared_ptr<WinHttpClient> http_client_;
  std::mutex tasks_mutex_;
  std::vector<std::thread> tasks_;
  IconHandle default_icon_;
  ComPtr<ITaskbarList4> taskbar_;
  std::vector<std::string> frame_scripts_;

  std::unique_ptr<UrlOpener> url_opener_;
  std::unique_ptr<Notifier> notifier_;
  std::unique_ptr<MessageDialogs> message_dialogs_;

  std::map<std::string, std::unique_ptr<Win32Window>, std::less<>> windows_;
  // Windows that have gone, deleted once the message that reported it is over.
  std::vector<std::unique_ptr<Win32Window>> closed_windows_;
  std::optional<std::string> setup_error_;
  std::optional<std::string> run_error_;
  bool running_ = false;
};

}  // namespace qv::platform::win32
