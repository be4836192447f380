// A browser engine context over one profile directory: the site data and cache live inside it
// and cookies persist in it (without persistent cookie storage a session would not survive a
// restart), the context serves the local content and IPC schemes, and its downloads are carried
// out as the web view that started each decides.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

#include "platform/gtk/downloads.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/uri_schemes.h"

namespace qv::platform::gtk {

class ProfileContext {
 public:
  // `ipc` and `downloads` must outlive the context.
  ProfileContext(const std::filesystem::path& profile_directory, IpcHost& ipc,
                 DownloadRouter& downloads);

  WebKitWebContext* get() const { return context_.get(); }

 private:
  GObjectPtr<WebKitWebsiteDataManager> data_manager_;
  GObjectPtr<WebKitWebContext> context_;
};

}  // namespace qv::platform::gtk
