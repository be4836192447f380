// How web views draw. Composited: the engine's accelerated compositing, page layers drawn through
// OpenGL. Direct: the page painted on the processor into the window, no OpenGL at all. Without a
// graphics processor OpenGL is itself emulated on the processor, so compositing only adds the cost
// of setting that emulation up (a few hundred milliseconds of start-up, on the main thread) and
// its buffers (tens of MiB per process).
#pragma once

#include <optional>
#include <string>

namespace qv::platform {

enum class Rendering { kComposited, kDirect };

// What the machine tells of its graphics, read cheaply: no OpenGL context is made to find out.
struct GraphicsFacts {
  // A DRM render node (/dev/dri/renderD*) this process may open for reading and writing: a
  // graphics processor's driver the OpenGL library can use. A machine without one (many virtual
  // machines, containers) renders OpenGL on the processor.
  bool render_node = false;
  // Mesa's own switches, where set: LIBGL_ALWAYS_SOFTWARE and GALLIUM_DRIVER.
  std::optional<std::string> libgl_always_software;
  std::optional<std::string> gallium_driver;
};

// Composited where OpenGL runs on a graphics processor; direct where it would run on the
// processor, or where the machine's own settings say so.
Rendering choose_rendering(const GraphicsFacts& facts);

}  // namespace qv::platform
