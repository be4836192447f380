// Stand-ins for the web-view platform's interfaces in unit tests, one per concern: windows that
// record what is done to them, a URL opener that records what it is asked to open, a notifier,
// the main thread as the caller's, the system's data folder; and an application made of them.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/application.h"
#include "shell/config.h"

namespace qv::testing {

// A web view that runs nothing: scripts and loads are kept in call order, and both calls succeed.
class FakeWebView final : public platform::WebView {
 public:
  explicit FakeWebView(std::string label) : label_(std::move(label)) {}
  std::string_view label() const override { return label_; }
  void evaluate_script(std::string script, std::function<void(Result<void>)> done) override {
    scripts.push_back(std::move(script));
    // The callback runs before this function returns, so code under test sees completion inside
    // its own call. An empty callback is allowed.
    if (done) done({});
  }
  std::optional<std::string> current_url() const override { return url; }
  Result<void> load_url(std::string_view target) override {
    loads.emplace_back(target);
    // The target counts as shown immediately, so current_url() gives it right after the call.
    url = target;
    return {};
  }
  std::vector<std::string> scripts;
  std::vector<std::string> loads;
  std::optional<std::string> url;  // what the web view shows

 private:
  std::string label_;
};

// A window whose state tests read and set directly through public fields. Changing the title
// leaves description.title as it was at creation, so the two can differ.
class FakeWindow final : public platform::Window {
 public:
  // title_ and view_ copy from the member `description`, not from the moved-from parameter. This
  // works because description is declared before them and so is initialised first; keep that
  // order.
  FakeWindow(platform::WindowDescription window, platform::WebViewDescription web_view)
      : description(std::move(window)),
        web_view_description(std::move(web_view)),
        title_(description.title),
        view_(description.label) {}

  // The view points into description.label, so it holds only while the window lives and that label
  // is unchanged.
  std::string_view label() const override { return description.label; }
  std::string title() const override { return title_; }
  platform::Size inner_size() const override { return description.inner_size; }
  bool is_focused() const override { return focused; }
  bool is_minimized() const override { return minimized; }
  Result<void> set_title(std::string_view title) override {
    title_ = title;
    return {};
  }
  Result<void> set_overlay_icon(const platform::OverlayImage& badge) override {
    // While overlay_error is set, setting and removing the icon both fail, and `overlay` keeps its
    // earlier value.
    if (overlay_error) return fail(*overlay_error);
    overlay = badge;
    return {};
  }
  Result<void> remove_overlay_icon() override {
    if (overlay_error) return fail(*overlay_error);
    overlay.reset();
    return {};
  }
  void add_event_listener(platform::WindowEventListener listener) override {
    // Listeners are only stored. Nothing in this class calls them, so a test raises an event by
    // calling them through `listeners`.
    listeners.push_back(std::move(listener));
  }
  platform::WebView& web_view() override { return view_; }
  Result<void> unminimize() override {
    minimized = false;
    return {};
  }
  // Succeeds without leaving a trace, unlike unminimize() and focus(), which change their flags.
  Result<void> show() override { return {}; }
  Result<void> focus() override {
    focused = true;
    return {};
  }

  const std::vector<std::string>& scripts() const { return view_.scripts; }
  const std::vector<std::string>& loads() const { return view_.loads; }
  // Changes the shown address without adding to loads(), so a test can tell a page that moved by
  // itself from a load the application asked for.
  void show_url(std::string url) { view_.url = std::move(url); }

  platform::WindowDescription description;
  platform::WebViewDescription web_view_description;
  // Empty until an icon is set, and again after it is removed.
  std::optional<platform::OverlayImage> overlay;
  std::optional<std::string> overlay_error;
  std::vector<platform::WindowEventListener> listeners;
  bool focused = false;
  bool minimized = false;

 private:
  std::string title_;
  FakeWebView view_;
};

// Records each link in call order. While `error` is set, it fails with that text and records
// nothing, so `opened` holds successful calls only.
class FakeUrlOpener final : public platform::UrlOpener {
 public:
  Result<void> open_url(std::string_view url) override {
    if (error) return fail(*error);
    opened.emplace_back(url);
    return {};
  }
  std::vector<std::string> opened;
  std::optional<std::string> error;
};

// Records what it is asked to show, or fails with `error`; `act` plays the user acting on a shown
// notification.
class FakeNotifier final : public platform::Notifier {
 public:
  Result<void> show(const platform::NotificationRequest& request) override {
    if (error) return fail(*error);
    shown.push_back(request);
    return {};
  }
  void add_action_listener(platform::NotificationActionListener listener) override {
    listeners.push_back(std::move(listener));
  }
  // Calls the listeners in the order they were added, on the calling thread, with the `extra` data
  // of the given notification. The loop walks the vector itself, so a listener must not add
  // another one from inside its call.
  void act(std::string action, const platform::NotificationRequest& on) {
    const platform::NotificationAction reported{std::move(action), on.extra};
    for (const platform::NotificationActionListener& listener : listeners) listener(reported);
  }
  std::vector<platform::NotificationRequest> shown;
  std::vector<platform::NotificationActionListener> listeners;
  std::optional<std::string> error;
};

// The application's windows: made and found at once, and window work run on the calling thread.
class FakeWindows final : public platform::WindowManager {
 public:
  Result<platform::Window*> create_window(platform::WindowDescription window,
                                          platform::WebViewDescription web_view) override {
    if (create_window_error) return fail(*create_window_error);
    // The label is copied before `window` is moved into the new object, because it is still needed
    // as the map key.
    std::string label = window.label;
    auto created = std::make_unique<FakeWindow>(std::move(window), std::move(web_view));
    FakeWindow* result = created.get();
    // The map owns the window and the caller gets a plain pointer. A second window with the same
    // label replaces the first and destroys it, so earlier pointers to that one are no longer
    // valid.
    windows[label] = std::move(created);
    return result;
  }
  FakeWindow* find_window(std::string_view label) override {
    const auto it = windows.find(std::string(label));
    return it == windows.end() ? nullptr : it->second.get();
  }
  // Runs the task at once even when FakeThreads::main_thread_elsewhere is set; that flag has no
  // effect here.
  void run_on_main_thread(std::function<void()> task) override { task(); }

  // Does not look at create_window_error, so a test can set up windows while making the
  // application's own attempts fail. An existing window with the same label is replaced.
  FakeWindow& add_window(std::string label, std::string title = "title") {
    platform::WindowDescription window{label, std::move(title), {800, 600}, {400, 300}};
    windows[label] =
        std::make_unique<FakeWindow>(std::move(window), platform::WebViewDescription{});
    return *windows[label];
  }

  std::map<std::string, std::unique_ptr<FakeWindow>> windows;
  std::optional<std::string> create_window_error;
};

// Everything runs on the calling thread unless `main_thread_elsewhere` is set: then work for the
// main thread waits in `queued` until the test runs or drops it.
class FakeThreads final : public platform::Threads {
 public:
  void run_on_main_thread(std::function<void()> task) override {
    if (main_thread_elsewhere) {
      // The lock covers the queue only. The flag is read outside it, so set the flag before other
      // threads use this object. In the other branch the task runs unlocked and may post more
      // work.
      std::lock_guard lock(queue_mutex_);
      queued_.push_back(std::move(task));
    } else {
      task();
    }
  }
  bool is_main_thread() const override { return !main_thread_elsewhere; }
  // The work has finished by the time this returns, and it runs on the caller's thread even when
  // main_thread_elsewhere is set.
  void spawn(std::function<void()> task) override { task(); }
  std::shared_ptr<platform::MainThreadPort> main_thread_port() override { return nullptr; }

  // The oldest work queued for the main thread, if any. Any thread.
  std::function<void()> take_queued() {
    // Hands the task back without running it, so the caller runs it with the queue unlocked. With
    // nothing queued the result is an empty function, which must be tested before it is called.
    std::lock_guard lock(queue_mutex_);
    if (queued_.empty()) return {};
    std::function<void()> task = std::move(queued_.front());
    queued_.pop_front();
    return task;
  }

  bool main_thread_elsewhere = false;

 private:
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queued_;
};

// The application's data folder and the folders made there; nothing else of the system.
class FakeSystem final : public platform::SystemServices {
 public:
  Result<std::filesystem::path> app_data_directory() const override {
    if (data_directory_error) return fail(*data_directory_error);
    return data_directory;
  }
  Result<void> create_directory(const std::filesystem::path& path) override {
    if (create_directory_error) return fail(*create_directory_error);
    // Only the path is noted and nothing is made on disk; asking twice for the same folder records
    // it twice.
    created_directories.push_back(path);
    return {};
  }
  Result<std::filesystem::path> executable_path() const override {
    return std::filesystem::path("/opt/quorvane/quorvane-portal");
  }
  std::vector<std::string> command_line_arguments() const override { return {}; }
  platform::InstallerHandoff::Form installer_form() const override {
    return platform::InstallerHandoff::Form::kPackage;
  }
  Result<void> check_installer(const platform::InstallerHandoff&) override {
    return fail("no installers in unit tests");
  }
  Result<void> hand_over_installer(const platform::InstallerHandoff&) override {
    return fail("no installers in unit tests");
  }

  std::filesystem::path data_directory;
  std::vector<std::filesystem::path> created_directories;
  std::optional<std::string> data_directory_error;
  std::optional<std::string> create_directory_error;
};

// Fails each write with a fixed text, so unit tests leave no private files behind.
class NoPrivateFiles final : public platform::PrivateFiles {
 public:
  Result<std::filesystem::path> write_private_file(const std::filesystem::path&, std::string_view,
                                                   std::string_view,
                                                   std::span<const unsigned char>) override {
    return fail("no files in unit tests");
  }
};

// The application as commands and the main window see it, made of the fakes above; its facilities
// are the URL opener and the notifier.
class FakeApplication final : public platform::Application {
 public:
  // The data folder is built from the loaded configuration, as /data/ followed by its identifier.
  // The constructor's body can use both members because they are complete by then.
  FakeApplication() : config_(load_shell_config(std::nullopt)) {
    system_.data_directory = std::filesystem::path("/data") / config_.identifier;
  }

  const platform::AppConfig& config() const override { return config_; }
  FakeWindows& windows() override { return windows_; }
  FakeThreads& threads() override { return threads_; }
  FakeSystem& system() override { return system_; }
  platform::PrivateFiles& private_files() override { return private_files_; }
  std::shared_ptr<platform::HttpClient> http_client() override { return nullptr; }
  // Destroys the windows, so pointers and references from add_window() or find_window() must not
  // be used afterwards.
  void exit_cleanup() override { windows_.windows.clear(); }
  platform::UrlOpener* url_opener() override { return &opener; }
  // The flag is read at each call, so a test can take the notifier away at any point and see how
  // callers handle null.
  platform::Notifier* notifier() override { return has_notifier ? &notifications : nullptr; }
  platform::MessageDialogs* message_dialogs() override { return nullptr; }

  FakeWindow& add_window(std::string label, std::string title = "title") {
    return windows_.add_window(std::move(label), std::move(title));
  }
  FakeWindow* find_window(std::string_view label) { return windows_.find_window(label); }

  FakeUrlOpener opener;
  FakeNotifier notifications;
  bool has_notifier = true;

 private:
  platform::AppConfig config_;
  FakeWindows windows_;
  FakeThreads threads_;
  FakeSystem system_;
  NoPrivateFiles private_files_;
};

}  // namespace qv::testing
