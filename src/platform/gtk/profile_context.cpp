#include "platform/gtk/profile_context.h"

namespace qv::platform::gtk {

ProfileContext::ProfileContext(const std::filesystem::path& profile_directory, IpcHost& ipc,
                               DownloadRouter& downloads) {
  const std::string data = (profile_directory / "data").string();
  const std::string cache = (profile_directory / "cache").string();
  data_manager_.reset(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                   "base-cache-directory", cache.c_str(), nullptr)));
  // The web process sandbox (bubblewrap) keeps this API version's default, off: enabled, the web
  // process dies at start wherever it cannot reach the X display from inside the sandbox (Xvfb
  // in a container, as the tests run it), taking the program with it.
  context_.reset(webkit_web_context_new_with_website_data_manager(data_manager_.get()));

  const std::string cookies = (profile_directory / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(data_manager_.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  register_uri_schemes(context_.get(), ipc);
  handle_downloads(context_.get(), downloads);
}

}  // namespace qv::platform::gtk
