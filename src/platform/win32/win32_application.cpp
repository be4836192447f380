#include "platform/win32/win32_application.h"

#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <shobjidl.h>

#include <cstdio>

#include <system_error>
#include <utility>

#include "platform/app_user_model_id.h"
#include "platform/main_thread_call.h"
#include "platform/page_scripts.h"
#include "platform/win32/icons.h"
#include "platform/win32/system_shell.h"
#include "platform/win32/taskbar_overlay.h"
#include "platform/win32/task_dialogs.h"
#include "platform/win32/tray_notifier.h"
#include "platform/win32/webview2_translation.h"
#include "platform/win32/wide_text.h"

namespace qv::platform::win32 {
namespace {

constexpr wchar_t kMessageWindowClass[] = L"QuorvaneMainThread";
// The application's own messages to its message-only window.
constexpr UINT kDrainQueue = WM_APP + 1;
constexpr UINT kRunSetup = WM_APP + 2;
constexpr UINT kFinishClosing = WM_APP + 3;

std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The identifier is compiled in: one Windows refuses is the build's fault, and is told at once
// rather than left to a taskbar that quietly stops grouping.
Result<void> set_process_app_user_model_id(std::string_view identifier) {
  if (auto checked = check_app_user_model_id(identifier); !checked) return checked;
  Result<std::wstring> id = wide(identifier);
  if (!id) return fail("the application identifier is not valid text");
  const HRESULT set = SetCurrentProcessExplicitAppUserModelID(id->c_str());
  if (FAILED(set)) {
    return fail("cannot set the application user model ID: " + hresult_text(set));
  }
  return {};
}

}  // namespace

Win32Application::Win32Application(Key, ShellConfig config, CommandLayer command_layer,
                                   SetupHook setup_hook, WebViewFactory web_views)
    : config_(std::move(config)),
      command_layer_(std::move(command_layer)),
      setup_hook_(std::move(setup_hook)),
      web_views_(std::move(web_views)),
      main_thread_(std::this_thread::get_id()) {}

Result<std::unique_ptr<Win32Application>> Win32Application::create(ApplicationAssembly assembly,
                                                                    ShellConfig config,
                                                                    WebViewFactory web_views) {
  // Diagnostic lines end in a line feed, as written: the C runtime's text mode would add a
  // carriage return to each in a redirected stream. And each line leaves when written: the C
  // runtime holds a redirected stderr back until the program ends, so a reader of the log would
  // see a running program's lines only after it has gone, and a killed one's never.
  _setmode(_fileno(stderr), _O_BINARY);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  // The taskbar groups a window with the shortcut the installers made by this ID, and takes the
  // process's ID when the window is made: set before any window, this one's message window too.
  if (auto set = set_process_app_user_model_id(config.identifier); !set) {
    return fail(std::move(set.error()));
  }
  Result<CommandLayer> layer = CommandLayer::create(config, assembly.take_dispatcher());
  if (!layer) return fail(std::move(layer.error()));
  // Calls ride the engine's own message channel, whose sender the engine names.
  std::optional<std::string> ipc_script = ipc_entry_script(IpcTransport::kWebView);
  if (!ipc_script) return fail("the IPC page script is missing from the program");

  auto app = std::make_unique<Win32Application>(Key{}, std::move(config), std::move(*layer),
                                                 assembly.take_setup_hook(), std::move(web_views));
  // The taskbar and the dialogs are COM and window objects of this thread's apartment. A thread
  // already in another apartment keeps it.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  app->com_initialised_ = SUCCEEDED(com);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) return fail("cannot initialise COM");

  if (auto opened = app->open_message_window(); !opened) return fail(std::move(opened.error()));
  app->queue_ = std::make_shared<MainThreadQueue>(app->message_window_.get(), kDrainQueue);
  Result<std::shared_ptr<WinHttpClient>> http = WinHttpClient::create();
  if (!http) return fail(std::move(http.error()));
  app->http_client_ = std::move(*http);

  if (app->config_.default_window_icon) {
    const RgbaImage& icon = *app->config_.default_window_icon;
    app->default_icon_ = icon_from_rgba(icon.pixels, icon.width, icon.height);
  }
  app->taskbar_ = open_taskbar();

  app->frame_scripts_.push_back(std::move(*ipc_script));
  if (auto added = app->add_facilities(assembly.facilities()); !added) {
    return fail(std::move(added.error()));
  }
  return app;
}

Result<void> Win32Application::open_message_window() {
  // A window class can be registered only once per process under one name, so the static runs the
  // registration on the first call and later calls reuse its result.
  static const ATOM atom = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &Win32Application::message_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kMessageWindowClass;
    return RegisterClassExW(&window_class);
  }();
  if (atom == 0) return fail("cannot register the message window class: " +
                             system_error_text(GetLastError()));
  message_window_.reset(CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, GetModuleHandleW(nullptr), nullptr));
  if (!message_window_) {
    return fail("cannot create the message window: " + system_error_text(GetLastError()));
  }
  // Set only after creation, so the messages sent while the window is being made find no
  // application and get the default handling.
  SetWindowLongPtrW(message_window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return {};
}

Result<void> Win32Application::add_facilities(const std::vector<FacilityKind>& kinds) {
  for (const FacilityKind kind : kinds) {
    switch (kind) {
      case FacilityKind::kUrlOpener:
        url_opener_ = std::make_unique<ShellUrlOpener>();
        break;
      case FacilityKind::kNotification: {
        Result<std::unique_ptr<TrayNotifier>> notifier = TrayNotifier::create(config_.product_name);
        if (!notifier) return fail(std::move(notifier.error()));
        notifier_ = std::move(*notifier);
        break;
      }
      case FacilityKind::kMessageDialog:
        message_dialogs_ = std::make_unique<TaskDialogs>(*this);
        break;
    }
    if (auto added = append_facility_page_scripts(kind, frame_scripts_); !added) return added;
  }
  return {};
}

Win32Application::~Win32Application() {
  close_everything();
  end_background_tasks();
  // Facilities may hold windows of this thread; they go before the message window and COM.
  message_dialogs_.reset();
  notifier_.reset();
  url_opener_.reset();
  taskbar_.reset();
  default_icon_.reset();
  if (message_window_) SetWindowLongPtrW(message_window_.get(), GWLP_USERDATA, 0);
  message_window_.reset();
  // The web view engine's objects are COM objects of this apartment: released before it ends.
  web_views_ = nullptr;
  if (com_initialised_) CoUninitialize();
}

void Win32Application::close_everything() {
  // Closed first, so that background tasks waiting for the main thread are released before anyone
  // joins them.
  if (queue_) queue_->close();
  closed_windows_.clear();
  // Destroyed without reports: nobody is left to hear them.
  windows_.clear();
}

LRESULT CALLBACK Win32Application::message_procedure(HWND hwnd, UINT message, WPARAM wparam,
                                                     LPARAM lparam) {
  // Null until open_message_window() has stored the pointer, and again once the destructor has
  // cleared it.
  auto* app = reinterpret_cast<Win32Application*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (app != nullptr) {
    switch (message) {
      case kDrainQueue:
        app->queue_->drain();
        return 0;
      case kRunSetup:
        app->run_setup();
        return 0;
      case kFinishClosing:
        // Deletes the windows that window_destroyed() set aside, now that their own message has
        // been handled.
        app->closed_windows_.clear();
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Joins the roaming folder and the identifier, as in <roaming>\<identifier>. It only names the
// folder; create_directory() makes it.
Result<std::filesystem::path> Win32Application::app_data_directory() const {
  Result<std::filesystem::path> roaming = roaming_app_data_folder();
  if (!roaming) return fail(std::move(roaming.error()));
  Result<std::wstring> identifier = wide(config_.identifier);
  if (!identifier) return fail("the application identifier is not valid text");
  return *roaming / *identifier;
}

Result<void> Win32Application::create_directory(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return fail("cannot create directory " + utf8(path) + ": " + error.message());
  if (!std::filesystem::is_directory(path, error)) {
    return fail("cannot create directory " + utf8(path) + ": it is not a folder");
  }
  // The engine writes its files later and quietly; an unusable folder has to show now.
  const std::filesystem::path probe =
      path / (L".write-check-" + std::to_wstring(GetCurrentProcessId()));
  // The process id in the name keeps two running instances from sharing a probe, and CREATE_ALWAYS
  // replaces one left behind. The file vanishes when the handle is closed, so a successful check
  // leaves nothing in the folder.
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return fail("cannot write to directory " + utf8(path) + ": " +
                system_error_text(GetLastError()));
  }
  CloseHandle(file);
  return {};
}

// Makes the system window, then its web view, and registers the pair only when both exist, so a
// failure at any step leaves windows_ unchanged. The returned pointer is not owned by the caller:
// it stays valid until the window has closed and been deleted.
Result<Window*> Win32Application::create_window(WindowDescription window,
                                                WebViewDescription web_view) {
  if (window.label.empty()) return fail("a window needs a label");
  if (windows_.contains(window.label)) {
    return fail("a window labelled `" + window.label + "` exists already");
  }
  // The factory can also be supplied after create(), through set_web_views(), so it is tested here
  // and not at start-up.
  if (!web_views_) return fail("this build has no web view engine");
  // Copied because the description is moved into the window below, while the label is still needed
  // as the map key.
  std::string label = window.label;
  // The icon and the taskbar are lent, not given: the destructor releases them only after all
  // windows are gone.
  WindowServices services{default_icon_.get(), taskbar_.get(),
                          [this](Win32Window& gone) { window_destroyed(gone); }};
  Result<std::unique_ptr<Win32Window>> created =
      Win32Window::create(std::move(window), std::move(services));
  if (!created) return fail(std::move(created.error()));
  // A window whose web view cannot be made goes again before anyone has seen it.
  Result<std::unique_ptr<WebView>> view = web_views_(**created, std::move(web_view));
  if (!view) return fail(std::move(view.error()));
  (*created)->attach_web_view(std::move(*view));
  Win32Window* result = created->get();
  windows_.emplace(std::move(label), std::move(*created));
  result->show_and_focus();
  return result;
}

Window* Win32Application::find_window(std::string_view label) {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void Win32Application::window_destroyed(Win32Window& window) {
  const auto it = windows_.find(window.label());
  // Checks identity as well as the label, so a window that was never registered, or another one
  // under the same label, cannot remove the wrong entry.
  if (it == windows_.end() || it->second.get() != &window) return;
  // The caller is still inside this window's own message handler, so deleting the object here
  // would pull it from under that code. It is kept aside, and the posted message deletes it later.
  // The label is free again at once.
  closed_windows_.push_back(std::move(it->second));
  windows_.erase(it);
  PostMessageW(message_window_.get(), kFinishClosing, 0, 0);
  // Without the running_ test, a window closed outside run() would leave a quit message behind
  // that ends a later loop immediately.
  if (windows_.empty() && running_) PostQuitMessage(0);
}

void Win32Application::run_on_main_thread(std::function<void()> task) {
  // On the main thread the task runs before this call returns, and so ahead of work already
  // queued. From other threads it is only queued, and the caller does not wait.
  if (is_main_thread()) {
    task();
    return;
  }
  queue_->post(std::move(task));
}

void Win32Application::spawn(std::function<void()> task) {
  // Tasks may be spawned from several threads, hence the lock. Each gets a thread of its own,
  // whose entry stays in tasks_ until end_background_tasks() joins it, even if the task finished
  // long before.
  std::lock_guard lock(tasks_mutex_);
  tasks_.emplace_back(std::move(task));
}

void Win32Application::end_background_tasks() {
  // The queue is closed already, so no task waits for this thread while it is joined.
  if (http_client_) http_client_->stop();
  std::vector<std::thread> tasks;
  {
    std::lock_guard lock(tasks_mutex_);
    // The threads are taken out under the lock and joined without it: a task calling spawn() would
    // otherwise wait for the mutex while this thread waits for the task.
    tasks.swap(tasks_);
  }
  for (std::thread& task : tasks) {
    if (task.joinable()) task.join();
  }
}

// Closes the queue and the windows but joins no threads: a background task that called this would
// be waiting for itself.
void Win32Application::exit_cleanup() {
  // Once the loop has ended the work is dropped: run() has cleaned up already.
  (void)call_on_main_thread<void>(*this, [this]() -> Result<void> {
    close_everything();
    return {};
  });
}

Result<std::filesystem::path> Win32Application::executable_path() const {
  std::wstring buffer(MAX_PATH, L'\0');
  // Long paths: the buffer grows until the name fits, up to the longest path the system has.
  while (buffer.size() <= 32768) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD written = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (written == 0) {
      return fail("cannot determine the program's own path: " + system_error_text(GetLastError()));
    }
    // A result equal to the buffer size means the name was cut off. With 260 characters, a path of
    // 259 returns 259 and is accepted, as the terminator still fits; a longer one returns 260 and
    // the buffer doubles to 520.
    if (written < size) {
      buffer.resize(written);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
  return fail("cannot determine the program's own path: it is too long");
}

Result<std::filesystem::path> Win32Application::write_private_file(
    const std::filesystem::path& parent, std::string_view folder_prefix,
    std::string_view file_name, std::span<const unsigned char> bytes) {
  // The namespace is spelled out because the bare name would find this member function and call it
  // again without end.
  return win32::write_private_file(parent, folder_prefix, file_name, bytes);
}

Result<std::string> Win32Application::default_application_for(std::string_view) {
  return fail("finding the default application for a file type is not available on Windows");
}

Result<void> Win32Application::open_file(const std::filesystem::path&, std::string_view) {
  return fail("opening a file with its default application is not available on Windows");
}

std::vector<std::string> Win32Application::command_line_arguments() const {
  return win32::command_line_arguments();
}

ProgramStart Win32Application::shell_execute(std::string_view program,
                                             std::string_view parameters) {
  return shell_execute_open(program, parameters);
}

void Win32Application::run_setup() {
  // Without a hook the loop simply goes on until something else ends it.
  if (!setup_hook_) return;
  if (Result<void> done = setup_hook_(*this); !done) {
    // The hook runs from a window message and cannot return its failure to run() directly; it is
    // stored here, and run() reports it once the loop has ended.
    setup_error_ = std::move(done.error());
    PostQuitMessage(0);
  }
}

void Win32Application::fail_running(std::string error) {
  // Later errors are often consequences of the first, so only the first is kept.
  if (!run_error_) run_error_ = std::move(error);
  if (running_) PostQuitMessage(0);
}

Result<void> Win32Application::run() {
  running_ = true;
  // Posted and not called, so the hook runs inside the loop: windows it opens get their messages,
  // and a quit message it causes is seen.
  PostMessageW(message_window_.get(), kRunSetup, 0, 0);
  MSG message{};
  // GetMessageW returns 0 for the quit message and -1 on error; both end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  running_ = false;
  // The windows and the queue go before the join, so no task is left waiting for a thread that has
  // stopped handling messages.
  close_everything();
  end_background_tasks();
  // A setup failure takes precedence over an error from fail_running().
  if (setup_error_) return fail("failed to set up the application: " + *setup_error_);
  if (run_error_) return fail(std::move(*run_error_));
  return {};
}

}  // namespace qv::platform::win32
