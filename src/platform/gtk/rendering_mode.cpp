#include "platform/gtk/rendering_mode.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace qv::platform::gtk {
namespace {

constexpr char kDriDirectory[] = "/dev/dri";
constexpr char kRenderNodePrefix[] = "renderD";
// The engine's own switch. The hardware-acceleration policy alone turns compositing off in the
// web process, but making the first web context still took 160 to 500 ms of the main thread at
// every start on a machine without a graphics processor; with the switch, a few milliseconds.
constexpr char kCompositingSwitch[] = "WEBKIT_DISABLE_COMPOSITING_MODE";

// Whether this process set the switch itself (not the user, whose setting programs inherit).
bool switch_set_here = false;

std::optional<std::string> variable(const char* name) {
  const char* value = g_getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool usable_render_node() {
  GDir* raw = g_dir_open(kDriDirectory, 0, nullptr);
  if (raw == nullptr) return false;
  const std::unique_ptr<GDir, decltype(&g_dir_close)> dir(raw, &g_dir_close);
  while (const char* name = g_dir_read_name(dir.get())) {
    if (!g_str_has_prefix(name, kRenderNodePrefix)) continue;
    const std::string path = std::string(kDriDirectory) + "/" + name;
    // Opening is what the OpenGL library will do; permissions (a group, an access list) decide.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      close(fd);
      return true;
    }
  }
  return false;
}

}  // namespace

GraphicsFacts read_graphics_facts() {
  GraphicsFacts facts;
  facts.render_node = usable_render_node();
  facts.libgl_always_software = variable("LIBGL_ALWAYS_SOFTWARE");
  facts.gallium_driver = variable("GALLIUM_DRIVER");
  return facts;
}

void enter_rendering_mode(Rendering rendering) {
  // Composited is the engine's default: nothing to change, and a switch the user set stays.
  if (rendering == Rendering::kDirect && g_getenv(kCompositingSwitch) == nullptr) {
    g_setenv(kCompositingSwitch, "1", TRUE);
    switch_set_here = true;
  }
}

GObjectPtr<GAppLaunchContext> launch_context_for_other_programs() {
  GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
  if (switch_set_here) g_app_launch_context_unsetenv(context.get(), kCompositingSwitch);
  return context;
}

void apply_rendering_mode(WebKitSettings* settings, Rendering rendering) {
  if (rendering == Rendering::kDirect) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace qv::platform::gtk
