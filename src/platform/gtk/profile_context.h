// A browser engine context over one profile directory: the site data and cache live inside it
// and cookies persist in it (without persistent cookie storage a session would not survive a
// restart), its web content runs in the engine's sandbox, the context serves the local content
// and IPC schemes, and its downloads are carried out as the web view that started each decides.
// Compiled content rule lists are kept with the cache. Text fields are spell checked in the
// shared spelling languages, once a page has been shown.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>

#include "base/result.h"
#include "platform/gtk/downloads.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/uri_schemes.h"

namespace qv::platform::gtk {

class ProfileContext {
  struct Key {};

 public:
  // `ipc` and `downloads` must outlive the context. Fails when web content could not run
  // sandboxed.
  static Result<std::unique_ptr<ProfileContext>> create(
      const std::filesystem::path& profile_directory, IpcHost& ipc, DownloadRouter& downloads);
  ProfileContext(Key, const std::filesystem::path& profile_directory, IpcHost& ipc,
                 DownloadRouter& downloads);

  ~ProfileContext();
  ProfileContext(const ProfileContext&) = delete;
  ProfileContext& operator=(const ProfileContext&) = delete;

  WebKitWebContext* get() const { return context_.get(); }
  WebKitUserContentFilterStore* filter_store() const { return filter_store_.get(); }

  // A web view of the context has shown a page of the portal's (not a built-in one). The first
  // time, the spelling dictionaries are loaded when the main loop is next idle.
  void page_shown();

 private:
  static gboolean load_spelling_dictionaries(gpointer self);

  GObjectPtr<WebKitWebsiteDataManager> data_manager_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentFilterStore> filter_store_;
  bool spelling_asked_ = false;
  guint spelling_source_ = 0;
};

}  // namespace qv::platform::gtk
