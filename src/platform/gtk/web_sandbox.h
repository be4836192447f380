// The engine's sandbox for web content (bubblewrap): web processes run in their own mount, PID,
// network and UTS namespaces and see only the system's files, the display and a filtered bus.
#pragma once

#include "base/result.h"

namespace qv::platform::gtk {

// Whether web content runs sandboxed. The engine's own switch turns the sandbox off
// (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1, for diagnosis); nothing else does.
enum class WebSandbox { kOn, kOffByEnvironment };

// Starts the check below without waiting for it, so that it runs while the program sets up the
// rest; check_web_sandbox() then takes its outcome. A session bus address whose folder does not
// exist is taken out of the environment first, with a line on standard error: the engine's bus
// filter could not start with it. Call it while the program has no other thread.
void begin_web_sandbox_check();

// Checks once per process that the sandbox can start, as the engine will start it, unless the
// switch is set; waits for a check begun earlier. The engine cannot report this itself: where bubblewrap cannot make its
// namespaces it aborts the whole program, and inside some containers it runs web content without
// a sandbox, saying so only on standard error. Fails with the reason (bubblewrap's own words where it gave any).
Result<WebSandbox> check_web_sandbox();

}  // namespace qv::platform::gtk
