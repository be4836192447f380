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
  // `request` lacks the labels, which the host knows from `web_view`. Main thread.
  virtual IpcResponse answer_ipc(IpcRequest request, WebKitWebView* web_view) = 0;
  // The Link header that `web_view`'s start document (`uri`) is served with; empty for any
  // other document, and when there is nothing to connect to ahead. Main thread.
  virtual std::string start_document_link(WebKitWebView* web_view, std::string_view uri) const = 0;
};

// `host` must outlive the context.
void register_uri_schemes(WebKitWebContext* context, IpcHost& host);

}  // namespace qv::platform::gtk
