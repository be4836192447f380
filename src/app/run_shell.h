// The body of the program's entry point: assembles the application, builds it and runs it.
#pragma once

namespace qv {

// Returns the process's exit code once the event loop has ended; a failed start-up is reported
// on the standard error stream and ends with a non-zero code.
int run_shell();

}  // namespace qv
