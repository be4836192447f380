#include "platform/gtk/downloads.h"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/download_names.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/initiator.h"

namespace qv::platform::gtk {
namespace {

using FileNamer = std::function<std::string(std::string_view suggested)>;

// The hook's namer, kept on the download itself: a download may outlive the web view that
// started it.
constexpr const char* kNamerKey = "qv-download-file-name";
constexpr int kFolderMode = 0700;
// Beyond this many numbered copies something else is going on; the download is cancelled.
constexpr unsigned kMaxNumber = 9999;
// Saved files are readable, writable by their owner alone and run by nobody.
constexpr mode_t kFileModeMask = 0644;
// The save chosen from a web view's context menu, kept on the web view until its download starts.
constexpr const char* kMenuDownloadKey = "qv-menu-download";

struct MenuDownload {
  Url url;
  Initiator initiator;
};

// The initiator of a download that names none: the menu's document when it is the save the
// user just chose from the view's context menu (taken once), else none.
Initiator menu_initiator(WebKitWebView* view, const Url& url) {
  if (view == nullptr) return std::nullopt;
  const auto* chosen =
      static_cast<const MenuDownload*>(g_object_get_data(G_OBJECT(view), kMenuDownloadKey));
  if (chosen == nullptr || !(chosen->url == url)) return std::nullopt;
  Initiator initiator = chosen->initiator;
  g_object_set_data(G_OBJECT(view), kMenuDownloadKey, nullptr);
  return initiator;
}

std::string download_folder() {
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      folder != nullptr && *folder != '\0') {
    return folder;
  }
  // No user-dirs.dirs: the name xdg-user-dirs itself falls back to.
  const GCharPtr folder(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
  return folder.get();
}

bool name_taken(const std::string& path) {
  GStatBuf info;
  // lstat: a dangling symbolic link is taken too, or the engine would write where it points.
  return g_lstat(path.c_str(), &info) == 0;
}

std::optional<std::string> free_path(const std::string& folder, const std::string& name) {
  for (unsigned number = 0; number <= kMaxNumber; ++number) {
    const GCharPtr path(
        g_build_filename(folder.c_str(), numbered_file_name(name, number).c_str(), nullptr));
    if (!name_taken(path.get())) return std::string(path.get());
  }
  return std::nullopt;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  const auto* namer =
      static_cast<const FileNamer*>(g_object_get_data(G_OBJECT(download), kNamerKey));
  if (namer == nullptr) {
    webkit_download_cancel(download);
    return TRUE;
  }
  const std::string folder = download_folder();
  (void)g_mkdir_with_parents(folder.c_str(), kFolderMode);
  const std::optional<std::string> path =
      free_path(folder, (*namer)(suggested != nullptr ? suggested : ""));
  if (!path) {
    webkit_download_cancel(download);
    return TRUE;
  }
  const GCharPtr uri(g_filename_to_uri(path->c_str(), nullptr, nullptr));
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // If the name is taken meanwhile, the download fails rather than replacing that file.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

// The engine writes into a file of its own next to the destination, created with the process's
// umask, and moves it into place when done; whatever the umask, the file then gets no execute
// permission and no write permission for anyone but its owner.
void on_finished(WebKitDownload* download, gpointer) {
  const char* destination = webkit_download_get_destination(download);
  if (destination == nullptr) return;
  const GCharPtr from_uri(g_filename_from_uri(destination, nullptr, nullptr));
  const char* path = from_uri ? from_uri.get() : destination;
  GStatBuf info;
  if (g_lstat(path, &info) == 0 && S_ISREG(info.st_mode)) {
    (void)g_chmod(path, static_cast<int>(info.st_mode & kFileModeMask));
  }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto& router = *static_cast<DownloadRouter*>(data);
  // Asked for every download, so that one the hook did not let through can never be saved with
  // the engine's own choice of folder and name.
  g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), nullptr);

  WebKitWebView* view = webkit_download_get_web_view(download);
  const DownloadHook* hook = view != nullptr ? router.download_hook_for(view) : nullptr;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  const std::optional<Url> url = uri != nullptr ? Url::parse(uri) : std::nullopt;
  if (hook == nullptr || !*hook || !url) {
    webkit_download_cancel(download);
    return;
  }
  Initiator initiator = initiator_of(request);
  if (!initiator) initiator = menu_initiator(view, *url);
  DownloadResponse response = (*hook)(*url, initiator);
  if (response.verdict != DownloadVerdict::kSave || !response.file_name) {
    webkit_download_cancel(download);
    return;
  }
  g_object_set_data_full(G_OBJECT(download), kNamerKey,
                         new FileNamer(std::move(response.file_name)),
                         [](gpointer namer) { delete static_cast<FileNamer*>(namer); });
  g_signal_connect(download, "finished", G_CALLBACK(&on_finished), nullptr);
}

}  // namespace

void handle_downloads(WebKitWebContext* context, DownloadRouter& router) {
  g_signal_connect(context, "download-started", G_CALLBACK(&on_download_started), &router);
}

void expect_menu_download(WebKitWebView* view, const Url& url, Initiator initiator) {
  g_object_set_data_full(G_OBJECT(view), kMenuDownloadKey,
                         new MenuDownload{url, std::move(initiator)},
                         [](gpointer chosen) { delete static_cast<MenuDownload*>(chosen); });
}

}  // namespace qv::platform::gtk
