// The GTK 3 + WebKitGTK implementation of the backend entry points.
#include "platform/backend.h"

#include <gtk/gtk.h>

#include "platform/application_core.h"
#include "platform/gtk/toolkit_delegate.h"
#include "platform/gtk/http_client.h"
#include "platform/gtk/icons.h"
#include "platform/gtk/private_file.h"
#include "platform/gtk/rendering_mode.h"
#include "platform/gtk/system_services.h"
#include "platform/gtk/web_sandbox.h"

namespace qv::embedded {
// The application icons, stored as they are, keyed "/<file name>".
extern const std::span<const EmbeddedFile> app_icons;
}  // namespace qv::embedded

namespace qv::platform {

namespace {
constexpr std::string_view kWindowIconKey = "/128x128.png";
}  // namespace

std::optional<RgbaImage> read_default_window_icon() {
  for (const embedded::EmbeddedFile& file : embedded::app_icons) {
    if (file.path == kWindowIconKey) return gtk::decode_png(file.data);
  }
  return std::nullopt;
}

Result<std::unique_ptr<RunnableApplication>> build_application(ApplicationAssembly assembly,
                                                               AppConfig config) {
  // While this is the only thread: the mode may set a variable of the environment.
  if (!config.rendering) config.rendering = choose_rendering(gtk::read_graphics_facts());
  gtk::enter_rendering_mode(*config.rendering);
  // Then at once: the display connection and the application's set-up need not wait for
  // bubblewrap. The first web context waits for its outcome.
  gtk::begin_web_sandbox_check();
  // The window's class (X11 WM_CLASS, both parts) and its application id on Wayland: the
  // identifier, which also names the desktop entry, so that desktops match the window to it.
  // GTK derives the class from the program name during initialisation, so it is set after.
  g_set_prgname(config.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return fail(std::string("cannot open the display") +
                (display != nullptr ? std::string(" ") + display : std::string()));
  }
  gdk_set_program_class(config.identifier.c_str());
  Result<std::unique_ptr<gtk::GtkToolkitDelegate>> toolkit =
      gtk::GtkToolkitDelegate::create(config);
  if (!toolkit) return fail(std::move(toolkit.error()));
  SystemParts system{std::make_unique<gtk::LinuxSystemServices>(config.identifier),
                     std::make_unique<gtk::PosixPrivateFiles>(),
                     std::make_shared<gtk::CurlHttpClient>()};
  Result<std::unique_ptr<ApplicationCore>> app = ApplicationCore::create(
      std::move(assembly), std::move(config), std::move(*toolkit), std::move(system));
  if (!app) return fail(std::move(app.error()));
  return std::unique_ptr<RunnableApplication>(std::move(*app));
}

}  // namespace qv::platform
