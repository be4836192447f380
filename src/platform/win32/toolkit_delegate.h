// The application's toolkit on Win32: the message loop on the main thread (woken through a
// message-only window), top-level windows filled by the web views of a WebViewFactory, COM and
// the taskbar of the main thread's apartment, and the Windows facilities.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/application_core.h"
#include "platform/toolkit_delegate.h"
#include "platform/win32/handles.h"
#include "platform/win32/main_thread_wakeup.h"
#include "platform/win32/window.h"

namespace qv::platform::win32 {

class Win32ToolkitDelegate final : public ToolkitDelegate {
  struct Key {};

 public:
  // The calling thread becomes the main thread. `web_views` makes each window's web view.
  static Result<std::unique_ptr<Win32ToolkitDelegate>> create(const AppConfig& config,
                                                              WebViewFactory web_views);
  Win32ToolkitDelegate(Key, WebViewFactory web_views);
  ~Win32ToolkitDelegate() override;
  Win32ToolkitDelegate(const Win32ToolkitDelegate&) = delete;
  Win32ToolkitDelegate& operator=(const Win32ToolkitDelegate&) = delete;

  // ToolkitDelegate.
  void attach(ApplicationCore& core) override { core_ = &core; }
  IpcTransport ipc_transport() const override { return IpcTransport::kWebView; }
  void run_loop() override;
  void quit_loop() override { PostQuitMessage(0); }
  bool wake_loop() override { return wakeup_->wake(); }
  void stop_waking() override { wakeup_->stop(); }
  Result<std::unique_ptr<Window>> create_window(WindowDescription window,
                                                WebViewDescription web_view) override;
  // The engine's pop-ups go with the web views that opened them.
  void close_engine_windows() override {}
  void release_window_resources() override {}
  std::unique_ptr<UrlOpener> make_url_opener() override;
  Result<std::unique_ptr<Notifier>> make_notifier(const AppConfig& config) override;
  std::unique_ptr<MessageDialogs> make_message_dialogs(Threads& threads) override;
  // The icon its windows carry (null: the system's), for windows a web view opens itself.
  HICON default_window_icon() const { return default_icon_.get(); }
  // The web views of this application's windows, for a factory that needs the application.
  void set_web_views(WebViewFactory web_views) { web_views_ = std::move(web_views); }

 private:
  ApplicationCore* core_ = nullptr;
  WebViewFactory web_views_;
  bool com_initialised_ = false;
  std::unique_ptr<MainThreadWakeup> wakeup_;
  IconHandle default_icon_;
  ComPtr<ITaskbarList4> taskbar_;
};

// The application on Win32, its windows' web views made by `web_views`. The calling thread
// becomes the main thread.
Result<std::unique_ptr<ApplicationCore>> create_application(ApplicationAssembly assembly,
                                                            AppConfig config,
                                                            WebViewFactory web_views);

}  // namespace qv::platform::win32
