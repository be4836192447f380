/*
 * Starts the desktop's handler for a URL in the launch context for other programs, and turns GIO's
 * error into a failed Result.
 */
#include "platform/gtk/url_opener.h"

#include <gio/gio.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/rendering_mode.h"

namespace qv::platform::gtk {

Result<void> GioUrlOpener::open_url(std::string_view url) {
  // Copied because a string_view need not end in NUL.
  const std::string text(url);
  const GObjectPtr<GAppLaunchContext> context = launch_context_for_other_programs();
  GError* raw_error = nullptr;
  if (!g_app_info_launch_default_for_uri(text.c_str(), context.get(), &raw_error)) {
    GErrorPtr error(raw_error);
    return fail(error ? error->message : "no application opens this URL");
  }
  return {};
}

}  // namespace qv::platform::gtk
