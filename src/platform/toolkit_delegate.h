// What a toolkit lends the application core: its event loop and the way to wake it, its native
// windows with their web views, and its facilities. One implementation per toolkit
// (src/platform/<toolkit>/toolkit_delegate.h), chosen by the build; it translates the core's
// requests into the toolkit's calls and decides nothing of the application's life.
#pragma once

#include <memory>

#include "base/result.h"
#include "platform/config.h"
#include "platform/message_dialogs.h"
#include "platform/notifier.h"
#include "platform/page_scripts.h"
#include "platform/threads.h"
#include "platform/url_opener.h"
#include "platform/web_view.h"
#include "platform/window.h"

namespace qv::platform {

class ApplicationCore;

class ToolkitDelegate {
 public:
  virtual ~ToolkitDelegate() = default;

  // The core that owns the delegate, told once before anything else is asked of it.
  virtual void attach(ApplicationCore& core) = 0;
  // How the toolkit's engine carries a page's calls to the native side (page_scripts.h).
  virtual IpcTransport ipc_transport() const = 0;

  // Runs the toolkit's event loop on the main thread until quit_loop().
  virtual void run_loop() = 0;
  // Makes run_loop() return once the event being handled is done. Main thread.
  virtual void quit_loop() = 0;
  // Asks the loop to call ApplicationCore::drain_main_thread() soon; false when it cannot. Any
  // thread; the core never asks once its queue has closed.
  virtual bool wake_loop() = 0;
  // Takes a wake-up still on its way off the loop: the queue has closed. Main thread.
  virtual void stop_waking() = 0;

  // A native window for `window`, filled by a web view for `web_view` that starts on its start
  // URL, shown and focused. Once the window has gone the delegate tells
  // ApplicationCore::window_destroyed; a window the core destroys itself is not reported.
  // Main thread.
  virtual Result<std::unique_ptr<Window>> create_window(WindowDescription window,
                                                        WebViewDescription web_view) = 0;
  // Closes the windows that the engine opened itself (pop-ups), before the core closes its own.
  // Main thread.
  virtual void close_engine_windows() = 0;
  // Releases what the closed windows shared (the engine's contexts). Main thread.
  virtual void release_window_resources() = 0;

  // The facilities the toolkit implements, made when registered.
  virtual std::unique_ptr<UrlOpener> make_url_opener() = 0;
  virtual Result<std::unique_ptr<Notifier>> make_notifier(const AppConfig& config) = 0;
  virtual std::unique_ptr<MessageDialogs> make_message_dialogs(Threads& threads) = 0;
};

}  // namespace qv::platform
