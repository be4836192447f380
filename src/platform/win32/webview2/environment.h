// Web views on Microsoft Edge WebView2: one environment per application (the profile folder as
// its user data folder, the browser arguments, the two custom schemes), one controller per window
// filling its client area. The engine's loader is looked for beside the program at the first
// window, so that a missing loader or runtime is an error text, not a failed start.
#pragma once

#include <windows.h>

#include "platform/application_core.h"
#include "platform/win32/window.h"

namespace qv::platform::win32::webview2 {

// The factory of `app`'s web views, whose pop-ups carry `default_icon` (null: the system's);
// `app` outlives it.
WebViewFactory web_views(ApplicationCore& app, HICON default_icon);

}  // namespace qv::platform::win32::webview2
