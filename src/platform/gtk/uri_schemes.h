// The two custom schemes of every web context: the local content origin (the built-in pages) and
// the IPC scheme through which pages call commands. Both are registered as secure and
// CORS-enabled, so a built-in page may fetch from remote origins and a remote https page may read
// the answers to its calls.
#pragma once

#include <webkit2/webkit2.h>

#include <span>
#include <string>
#include <string_view>

#include "base/embedded.h"
#include "platform/command_layer.h"

namespace qv::platform::gtk {

// Serves the two schemes for the web views of the application.
class IpcHost {
 public:
  virtual ~IpcHost() = default;
  // The application's built-in page files.
  virtual std::span<const embedded::EmbeddedFile> builtin_files() const = 0;
  // A call through the IPC scheme, its caller named as set_caller_labels() said. Main thread.
  virtual IpcResponse answer_ipc(const IpcRequest& request) = 0;
  // The Link header that `web_view`'s start document (`uri`) is served with; empty for any
  // other document, and when there is nothing to connect to ahead. Main thread.
  virtual std::string start_document_link(WebKitWebView* web_view, std::string_view uri) const = 0;
};

// The labels of the window and web view that `web_view` is, kept on the engine's web view by the
// host that made it until the view goes: the page has no say in them, and a call from a view
// without them is admitted to nothing.
void set_caller_labels(WebKitWebView* web_view, std::string window_label,
                       std::string webview_label);
// Names `web_view` in `request`: its labels and the top-level document it shows.
void identify_caller(IpcRequest& request, WebKitWebView* web_view);

// `host` must outlive the context.
void register_uri_schemes(WebKitWebContext* context, IpcHost& host);

}  // namespace qv::platform::gtk
