#include "platform/gtk/profile_context.h"

#include "platform/gtk/web_sandbox.h"

namespace qv::platform::gtk {

Result<std::unique_ptr<ProfileContext>> ProfileContext::create(
    const std::filesystem::path& profile_directory, IpcHost& ipc, DownloadRouter& downloads) {
  if (Result<WebSandbox> sandbox = check_web_sandbox(); !sandbox) {
    return fail(std::move(sandbox.error()));
  }
  return std::make_unique<ProfileContext>(Key{}, profile_directory, ipc, downloads);
}

ProfileContext::ProfileContext(Key, const std::filesystem::path& profile_directory, IpcHost& ipc,
                               DownloadRouter& downloads) {
  const std::string data = (profile_directory / "data").string();
  const std::string cache = (profile_directory / "cache").string();
  data_manager_.reset(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                   "base-cache-directory", cache.c_str(), nullptr)));
  context_.reset(webkit_web_context_new_with_website_data_manager(data_manager_.get()));
  // Before the first web process. The profile needs no path into the sandbox: cookies, storage
  // and cache are the network process's, which runs outside it, and the built-in pages and
  // commands are answered here in this process.
  webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);

  const std::string cookies = (profile_directory / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(data_manager_.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  register_uri_schemes(context_.get(), ipc);
  const std::string rules = (profile_directory / "cache" / "content-rules").string();
  filter_store_.reset(webkit_user_content_filter_store_new(rules.c_str()));
  handle_downloads(context_.get(), downloads);
}

}  // namespace qv::platform::gtk
