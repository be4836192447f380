// The update check of each start: a background task that waits a moment, asks the update server,
// asks the user, and installs the update, which ends the program.
#pragma once

#include "platform/application.h"

namespace qv {

// Starts the task on the application's background runtime and returns at once; nothing waits
// for it. Main thread (the setup hook).
void start_update_check(platform::Application& app);

}  // namespace qv
