#include "platform/gtk/rendering_mode.h"

#include <fcntl.h>
#include <unistd.h>

#include <iterator>
#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace qv::platform::gtk {
namespace {

constexpr char kDriDirectory[] = "/dev/dri";
constexpr char kRenderNodePrefix[] = "renderD";
// The engine's own switches for drawing directly, each with its value:
//  - compositing off: the hardware-acceleration policy alone turns compositing off in the web
//    process, but making the first web context still took 160 to 500 ms of the main thread at
//    every start on a machine without a graphics processor; with the switch, a few milliseconds;
//  - no DMA-BUF renderer and no render device: without them this process still opened an EGL
//    display at the first web process's launch, only to learn that there is no device to hand
//    frames over in; that loaded Mesa's software rasteriser and LLVM (about 9 MiB of relocated
//    library data, and 40 ms of the main thread). Direct drawing hands frames over in shared
//    memory and never needs either.
struct Switch {
  const char* name;
  const char* value;
};
constexpr Switch kDirectSwitches[] = {
    {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/no-render-node"},
};

// Whether this process set each switch itself (not the user, whose settings programs inherit).
bool set_here[std::size(kDirectSwitches)] = {};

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
  // Composited is the engine's default: nothing to change. A switch the user set stays as set.
  if (rendering != Rendering::kDirect) return;
  for (std::size_t i = 0; i < std::size(kDirectSwitches); ++i) {
    if (g_getenv(kDirectSwitches[i].name) != nullptr) continue;
    g_setenv(kDirectSwitches[i].name, kDirectSwitches[i].value, TRUE);
    set_here[i] = true;
  }
}

GObjectPtr<GAppLaunchContext> launch_context_for_other_programs() {
  GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
  for (std::size_t i = 0; i < std::size(kDirectSwitches); ++i) {
    if (set_here[i]) g_app_launch_context_unsetenv(context.get(), kDirectSwitches[i].name);
  }
  return context;
}

void apply_rendering_mode(WebKitSettings* settings, Rendering rendering) {
  if (rendering == Rendering::kDirect) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace qv::platform::gtk
