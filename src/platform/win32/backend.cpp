// The Win32 implementation of the backend entry points.
#include "platform/backend.h"

#include <windows.h>

#include "platform/win32/icons.h"
#include "platform/win32/toolkit_delegate.h"
#ifdef QV_HAS_WEBVIEW2
#include "platform/win32/webview2/environment.h"
#endif

namespace qv::platform {

std::optional<RgbaImage> read_default_window_icon() {
  return win32::read_icon_resource(GetModuleHandleW(nullptr), win32::kProgramIconResource,
                                   GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
}

Result<std::unique_ptr<RunnableApplication>> build_application(ApplicationAssembly assembly,
                                                               AppConfig config) {
  // Built without the WebView2 SDK there is no web view engine: a window cannot be made, and
  // the setup that asks for one fails.
  Result<std::unique_ptr<ApplicationCore>> app =
      win32::create_application(std::move(assembly), std::move(config), nullptr);
  if (!app) return fail(std::move(app.error()));
#ifdef QV_HAS_WEBVIEW2
  auto& toolkit = static_cast<win32::Win32ToolkitDelegate&>((*app)->toolkit());
  toolkit.set_web_views(win32::webview2::web_views(**app, toolkit.default_window_icon()));
#endif
  return std::unique_ptr<RunnableApplication>(std::move(*app));
}

}  // namespace qv::platform
