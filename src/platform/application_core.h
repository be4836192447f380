// The application, the same on every toolkit: its life (setup, the loop until the last window has
// closed, the clean-up that ends every run), the main thread and its queue, the background tasks
// and their end, the window map, the facilities and the command layer that answers the pages.
// What only the toolkit can do it asks of its ToolkitDelegate.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/application.h"
#include "platform/assembly.h"
#include "platform/backend.h"
#include "platform/command_layer.h"
#include "platform/main_thread_queue.h"
#include "platform/toolkit_delegate.h"

namespace qv::platform {

// What the system the program runs on provides, beside the toolkit: its services, its private
// files and an HTTPS client.
struct SystemParts {
  std::unique_ptr<SystemServices> services;
  std::unique_ptr<PrivateFiles> private_files;
  std::shared_ptr<StoppableHttpClient> http;
};

class ApplicationCore final : public Application,
                              public RunnableApplication,
                              public WindowManager,
                              public Threads {
  struct Key {};

 public:
  // The calling thread becomes the main thread. Builds the command layer, collects the page
  // scripts and sets up each registered facility in order; fails with the first one's text.
  static Result<std::unique_ptr<ApplicationCore>> create(ApplicationAssembly assembly,
                                                         AppConfig config,
                                                         std::unique_ptr<ToolkitDelegate> toolkit,
                                                         SystemParts system);
  ApplicationCore(Key, AppConfig config, CommandLayer command_layer, SetupHook setup_hook,
                  std::unique_ptr<ToolkitDelegate> toolkit, SystemParts system);
  ~ApplicationCore() override;
  ApplicationCore(const ApplicationCore&) = delete;
  ApplicationCore& operator=(const ApplicationCore&) = delete;

  // Application.
  const AppConfig& config() const override { return config_; }
  WindowManager& windows() override { return *this; }
  Threads& threads() override { return *this; }
  SystemServices& system() override { return *system_.services; }
  PrivateFiles& private_files() override { return *system_.private_files; }
  std::shared_ptr<HttpClient> http_client() override { return system_.http; }
  void exit_cleanup() override;
  UrlOpener* url_opener() override { return url_opener_.get(); }
  Notifier* notifier() override { return notifier_.get(); }
  MessageDialogs* message_dialogs() override { return message_dialogs_.get(); }

  // WindowManager.
  Result<Window*> create_window(WindowDescription window, WebViewDescription web_view) override;
  Window* find_window(std::string_view label) override;

  // Threads.
  void run_on_main_thread(std::function<void()> task) override;
  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  void spawn(std::function<void()> task) override;
  std::shared_ptr<MainThreadPort> main_thread_port() override { return queue_; }

  // RunnableApplication: calls the setup hook once the loop runs, then dispatches until the last
  // window has closed; closes everything, ends the background tasks and waits for them.
  Result<void> run() override;

  // For the toolkit delegate and its web views (main thread unless said otherwise).
  // Runs the work queued for the main thread; the delegate calls it once woken.
  void drain_main_thread() { queue_->drain(); }
  // A window the core made has gone: it is deleted once the event that reported it is over, and
  // the last one ends the loop.
  void window_destroyed(Window& window);
  // Ends the loop with `error` as run()'s failure (the first such error is kept): for what fails
  // after a window was made, as the web view engine starting up in the background.
  void fail_running(std::string error);
  // A page's call, as a request of the IPC scheme or as a message naming its command; the caller
  // is identified from the request alone (see command_layer.h).
  IpcResponse handle_ipc(const IpcRequest& request) {
    return command_layer_.handle(request, *this);
  }
  IpcResponse call_command(std::string_view command, const IpcRequest& request) {
    return command_layer_.call(command, request, *this);
  }
  // The platform's page scripts for every frame: the IPC entry point, then the facilities'
  // scripts in the order of registration.
  const std::vector<std::string>& frame_scripts() const { return frame_scripts_; }
  ToolkitDelegate& toolkit() { return *toolkit_; }

 private:
  Result<void> add_facilities(const std::vector<FacilityKind>& kinds);
  void run_setup();
  // Closes every window and web view and drops the queued work.
  void close_everything();
  // Tells background tasks that the application has ended (their waits for the main thread fail,
  // their requests end) and waits for them to return. Main thread, after the loop.
  void end_background_tasks();

  AppConfig config_;
  CommandLayer command_layer_;
  SetupHook setup_hook_;
  std::thread::id main_thread_;
  // Declared before everything it makes, so that it goes after them.
  std::unique_ptr<ToolkitDelegate> toolkit_;
  std::shared_ptr<MainThreadQueue> queue_;
  SystemParts system_;
  std::mutex tasks_mutex_;
  std::vector<std::thread> tasks_;
  std::vector<std::string> frame_scripts_;

  std::unique_ptr<UrlOpener> url_opener_;
  std::unique_ptr<Notifier> notifier_;
  std::unique_ptr<MessageDialogs> message_dialogs_;

  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  // Windows that have gone, deleted once the event that reported it is over.
  std::vector<std::unique_ptr<Window>> closed_windows_;
  bool finish_closing_posted_ = false;
  std::optional<std::string> setup_error_;
  std::optional<std::string> run_error_;
  bool running_ = false;
};

}  // namespace qv::platform
