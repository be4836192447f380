#include "platform/application_core.h"

#include <utility>

#include "platform/main_thread_call.h"
#include "platform/page_scripts.h"

namespace qv::platform {

ApplicationCore::ApplicationCore(Key, AppConfig config, CommandLayer command_layer,
                                 SetupHook setup_hook, std::unique_ptr<ToolkitDelegate> toolkit,
                                 SystemParts system)
    : config_(std::move(config)),
      command_layer_(std::move(command_layer)),
      setup_hook_(std::move(setup_hook)),
      main_thread_(std::this_thread::get_id()),
      toolkit_(std::move(toolkit)),
      queue_(std::make_shared<MainThreadQueue>([this] { return toolkit_->wake_loop(); })),
      system_(std::move(system)) {
  toolkit_->attach(*this);
}

Result<std::unique_ptr<ApplicationCore>> ApplicationCore::create(
    ApplicationAssembly assembly, AppConfig config, std::unique_ptr<ToolkitDelegate> toolkit,
    SystemParts system) {
  Result<CommandLayer> layer = CommandLayer::create(config, assembly.take_dispatcher());
  if (!layer) return fail(std::move(layer.error()));
  std::optional<std::string> ipc_script = ipc_entry_script(toolkit->ipc_transport());
  if (!ipc_script) return fail("the IPC page script is missing from the program");

  auto app = std::make_unique<ApplicationCore>(Key{}, std::move(config), std::move(*layer),
                                               assembly.take_setup_hook(), std::move(toolkit),
                                               std::move(system));
  app->frame_scripts_.push_back(std::move(*ipc_script));
  if (auto added = app->add_facilities(assembly.facilities()); !added) {
    return fail(std::move(added.error()));
  }
  return app;
}

Result<void> ApplicationCore::add_facilities(const std::vector<FacilityKind>& kinds) {
  for (const FacilityKind kind : kinds) {
    switch (kind) {
      case FacilityKind::kUrlOpener:
        url_opener_ = toolkit_->make_url_opener();
        break;
      case FacilityKind::kNotification: {
        Result<std::unique_ptr<Notifier>> notifier = toolkit_->make_notifier(config_);
        if (!notifier) return fail(std::move(notifier.error()));
        notifier_ = std::move(*notifier);
        break;
      }
      case FacilityKind::kMessageDialog:
        message_dialogs_ = toolkit_->make_message_dialogs(*this);
        break;
    }
    if (auto added = append_facility_page_scripts(kind, frame_scripts_); !added) return added;
  }
  return {};
}

ApplicationCore::~ApplicationCore() {
  close_everything();
  end_background_tasks();
  // Facilities may hold windows of the toolkit; they go before it.
  message_dialogs_.reset();
  notifier_.reset();
  url_opener_.reset();
}

void ApplicationCore::close_everything() {
  queue_->close();
  toolkit_->stop_waking();
  // Destroyed without reports: nobody is left to hear them. The engine's own windows first, then
  // the application's, whose web views hold what the engine shares among them.
  toolkit_->close_engine_windows();
  closed_windows_.clear();
  windows_.clear();
  toolkit_->release_window_resources();
}

Result<Window*> ApplicationCore::create_window(WindowDescription window,
                                               WebViewDescription web_view) {
  if (window.label.empty()) return fail("a window needs a label");
  if (windows_.contains(window.label)) {
    return fail("a window labelled `" + window.label + "` exists already");
  }
  std::string label = window.label;
  Result<std::unique_ptr<Window>> created =
      toolkit_->create_window(std::move(window), std::move(web_view));
  if (!created) return fail(std::move(created.error()));
  Window* result = created->get();
  windows_.emplace(std::move(label), std::move(*created));
  return result;
}

Window* ApplicationCore::find_window(std::string_view label) {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void ApplicationCore::window_destroyed(Window& window) {
  const auto it = windows_.find(window.label());
  if (it == windows_.end() || it->second.get() != &window) return;
  closed_windows_.push_back(std::move(it->second));
  windows_.erase(it);
  if (!finish_closing_posted_) {
    finish_closing_posted_ = queue_->post([this] {
      finish_closing_posted_ = false;
      closed_windows_.clear();
    });
  }
  // The application's windows are the application; the engine's pop-ups are not.
  if (windows_.empty() && running_) toolkit_->quit_loop();
}

void ApplicationCore::run_on_main_thread(std::function<void()> task) {
  if (is_main_thread()) {
    task();
    return;
  }
  queue_->post(std::move(task));
}

void ApplicationCore::spawn(std::function<void()> task) {
  std::lock_guard lock(tasks_mutex_);
  tasks_.emplace_back(std::move(task));
}

void ApplicationCore::end_background_tasks() {
  // The queue is closed already, so no task waits for this thread while it is joined.
  system_.http->stop();
  std::vector<std::thread> tasks;
  {
    std::lock_guard lock(tasks_mutex_);
    tasks.swap(tasks_);
  }
  for (std::thread& task : tasks) {
    if (task.joinable()) task.join();
  }
}

void ApplicationCore::exit_cleanup() {
  // Once the loop has ended the work is dropped: run() has cleaned up already.
  (void)call_on_main_thread<void>(*this, [this]() -> Result<void> {
    close_everything();
    return {};
  });
}

void ApplicationCore::run_setup() {
  if (!setup_hook_) return;
  if (Result<void> done = setup_hook_(*this); !done) {
    setup_error_ = std::move(done.error());
    toolkit_->quit_loop();
  }
}

void ApplicationCore::fail_running(std::string error) {
  if (!run_error_) run_error_ = std::move(error);
  if (running_) toolkit_->quit_loop();
}

Result<void> ApplicationCore::run() {
  running_ = true;
  queue_->post([this] { run_setup(); });
  toolkit_->run_loop();
  running_ = false;
  close_everything();
  end_background_tasks();
  if (setup_error_) return fail("failed to set up the application: " + *setup_error_);
  if (run_error_) return fail(std::move(*run_error_));
  return {};
}

}  // namespace qv::platform
