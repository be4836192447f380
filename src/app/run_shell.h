// The body of the program's entry point: assembles the application, builds it and runs it.
#pragma once

#include <memory>

#include "base/result.h"
#include "platform/assembly.h"
#include "platform/backend.h"

namespace qv {

// Returns the process's exit code once the event loop has ended; a failed start-up is reported
// on the standard error stream and ends with a non-zero code.
int run_shell();

// The pieces of run_shell, for a program that builds the same shell on a backend of its own
// choosing: the facilities, commands and window setup; and the run of a built application, with
// a failed build or run reported as run_shell reports it.
platform::ApplicationAssembly shell_assembly();
int run_application(Result<std::unique_ptr<platform::RunnableApplication>> app);

}  // namespace qv
