#include "platform/win32/toolkit_delegate.h"

#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <shobjidl.h>

#include <cstdio>

#include <system_error>
#include <utility>

#include "platform/app_user_model_id.h"
#include "platform/win32/http_client.h"
#include "platform/win32/icons.h"
#include "platform/win32/message_dialogs.h"
#include "platform/win32/notifier.h"
#include "platform/win32/private_file.h"
#include "platform/win32/system_services.h"
#include "platform/win32/taskbar_overlay.h"
#include "platform/win32/url_opener.h"
#include "platform/win32/webview2_translation.h"
#include "platform/win32/wide_text.h"

namespace qv::platform::win32 {
namespace {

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

Win32ToolkitDelegate::Win32ToolkitDelegate(Key, WebViewFactory web_views)
    : web_views_(std::move(web_views)) {}

Result<std::unique_ptr<Win32ToolkitDelegate>> Win32ToolkitDelegate::create(
    const AppConfig& config, WebViewFactory web_views) {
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
  auto toolkit = std::make_unique<Win32ToolkitDelegate>(Key{}, std::move(web_views));
  // The taskbar and the dialogs are COM and window objects of this thread's apartment. A thread
  // already in another apartment keeps it.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  toolkit->com_initialised_ = SUCCEEDED(com);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) return fail("cannot initialise COM");

  Win32ToolkitDelegate* self = toolkit.get();
  Result<std::unique_ptr<MainThreadWakeup>> wakeup =
      MainThreadWakeup::create([self] { self->core_->drain_main_thread(); });
  if (!wakeup) return fail(std::move(wakeup.error()));
  toolkit->wakeup_ = std::move(*wakeup);
  if (config.default_window_icon) {
    const RgbaImage& icon = *config.default_window_icon;
    toolkit->default_icon_ = icon_from_rgba(icon.pixels, icon.width, icon.height);
  }
  toolkit->taskbar_ = open_taskbar();
  return toolkit;
}

Win32ToolkitDelegate::~Win32ToolkitDelegate() {
  taskbar_.reset();
  default_icon_.reset();
  wakeup_.reset();
  // The web view engine's objects are COM objects of this apartment: released before it ends.
  web_views_ = nullptr;
  if (com_initialised_) CoUninitialize();
}

void Win32ToolkitDelegate::run_loop() {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

std::unique_ptr<UrlOpener> Win32ToolkitDelegate::make_url_opener() {
  return std::make_unique<ShellUrlOpener>();
}

Result<std::unique_ptr<Notifier>> Win32ToolkitDelegate::make_notifier(const AppConfig& config) {
  Result<std::unique_ptr<TrayNotifier>> notifier = TrayNotifier::create(config.product_name);
  if (!notifier) return fail(std::move(notifier.error()));
  return std::unique_ptr<Notifier>(std::move(*notifier));
}

std::unique_ptr<MessageDialogs> Win32ToolkitDelegate::make_message_dialogs(Threads& threads) {
  return std::make_unique<TaskDialogs>(threads);
}

Result<std::unique_ptr<Window>> Win32ToolkitDelegate::create_window(WindowDescription window,
                                                                    WebViewDescription web_view) {
  if (!web_views_) return fail("this build has no web view engine");
  ApplicationCore* core = core_;
  WindowServices services{default_icon_.get(), taskbar_.get(),
                          [core](Win32Window& gone) { core->window_destroyed(gone); }};
  Result<std::unique_ptr<Win32Window>> created =
      Win32Window::create(std::move(window), std::move(services));
  if (!created) return fail(std::move(created.error()));
  // A window whose web view cannot be made goes again before anyone has seen it.
  Result<std::unique_ptr<WebView>> view = web_views_(**created, std::move(web_view));
  if (!view) return fail(std::move(view.error()));
  (*created)->attach_web_view(std::move(*view));
  (*created)->show_and_focus();
  return std::unique_ptr<Window>(std::move(*created));
}

Result<std::unique_ptr<ApplicationCore>> create_application(ApplicationAssembly assembly,
                                                            AppConfig config,
                                                            WebViewFactory web_views) {
  Result<std::unique_ptr<Win32ToolkitDelegate>> toolkit =
      Win32ToolkitDelegate::create(config, std::move(web_views));
  if (!toolkit) return fail(std::move(toolkit.error()));
  Result<std::shared_ptr<WinHttpClient>> http = WinHttpClient::create();
  if (!http) return fail(std::move(http.error()));
  SystemParts system{std::make_unique<WindowsSystemServices>(config.identifier),
                     std::make_unique<AclPrivateFiles>(), std::move(*http)};
  return ApplicationCore::create(std::move(assembly), std::move(config), std::move(*toolkit),
                                 std::move(system));
}

}  // namespace qv::platform::win32
