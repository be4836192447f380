// The two custom schemes of every web context: the local content origin ("quorvane://localhost/",
// the built-in pages) and the IPC scheme through which pages call commands. Both are registered
// as secure and CORS-enabled, so the loader page may probe the portal and the https portal may
// read the answers to its calls.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/command_layer.h"

namespace qv::platform::gtk {

// Answers IPC requests for the web views of the application.
class IpcHost {
 public:
  virtual ~IpcHost() = default;
  // `request` lacks the labels, which the host knows from `web_view`. Main thread.
  virtual IpcResponse answer_ipc(IpcRequest request, WebKitWebView* web_view) = 0;
};

// `host` must outlive the context.
void register_uri_schemes(WebKitWebContext* context, IpcHost& host);

}  // namespace qv::platform::gtk
