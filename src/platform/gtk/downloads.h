// Downloads of a web context, carried out as the download hook of the web view that started them
// decides: cancelled, or saved into the user's download folder under the hook's name, numbered
// rather than over an existing file, and without execute permission.
//
// What WebKitGTK 2.50 tells about a download ("download-started" on the context, for every way a
// page starts one: a response sent as an attachment or of a type the engine cannot show, in any
// frame, and a link with `download`): the web view (the frame is not named, so a download of a
// third party's iframe reports the portal's view), and the request, whose Referer names the
// document that asked (its URL, or its origin for a request to another origin). blob: and data:
// requests carry no headers at all. Nothing has been written when it is asked; for a `download`
// link not even the request has been sent.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/web_view.h"

namespace qv::platform::gtk {

// Finds the download hook of a web view.
class DownloadRouter {
 public:
  virtual ~DownloadRouter() = default;
  // Null for a web view without one (a pop-up, or a view the application does not know). Main
  // thread.
  virtual const DownloadHook* download_hook_for(WebKitWebView* web_view) = 0;
};

// Connects to the context's "download-started". `router` must outlive the context.
void handle_downloads(WebKitWebContext* context, DownloadRouter& router);

// The user chose to save `url` from the context menu of `view`, opened on the document
// `initiator`. The engine starts such a download with a request of its own, without a Referer,
// so the hook would take it for a third party's; the next download of `url` in `view` that names
// no initiator is taken as asked for by `initiator`, as the menu's own check took it.
void expect_menu_download(WebKitWebView* view, const Url& url, Initiator initiator);

}  // namespace qv::platform::gtk
