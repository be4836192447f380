// The rendering mode in the engine's terms.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/gobject_ptr.h"

#include "platform/rendering.h"

namespace qv::platform::gtk {

// The machine's graphics as choose_rendering() takes them: a look at /dev/dri and at Mesa's
// variables, well under a millisecond.
GraphicsFacts read_graphics_facts();

// The process-wide part. Must run before the first web context is made and before any other
// thread runs: it sets a variable of the process environment.
void enter_rendering_mode(Rendering rendering);

// The context in which to start other programs: without the engine's switch when this process
// set it, so that the programs it starts draw as they would have.
GObjectPtr<GAppLaunchContext> launch_context_for_other_programs();

// The part each web view's settings carry.
void apply_rendering_mode(WebKitSettings* settings, Rendering rendering);

}  // namespace qv::platform::gtk
