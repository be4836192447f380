// The running application as its product sees it: its configuration, and one interface per
// concern (windows, threads, the system's services, private files, HTTPS, the facilities). Handed
// to the setup hook and every command; a part of the product that needs one concern takes that
// interface alone.
#pragma once

#include <memory>

#include "platform/config.h"
#include "platform/http_client.h"
#include "platform/message_dialogs.h"
#include "platform/notifier.h"
#include "platform/private_files.h"
#include "platform/system_services.h"
#include "platform/threads.h"
#include "platform/url_opener.h"
#include "platform/window_manager.h"

namespace qv::platform {

class Application {
 public:
  virtual ~Application() = default;
  virtual const AppConfig& config() const = 0;

  virtual WindowManager& windows() = 0;
  virtual Threads& threads() = 0;
  virtual SystemServices& system() = 0;
  virtual PrivateFiles& private_files() = 0;
  // The HTTPS client; a background task may keep it past the application's end. Any thread.
  virtual std::shared_ptr<HttpClient> http_client() = 0;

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
