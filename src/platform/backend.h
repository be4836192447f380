// The entry points of the toolkit backend that the build links in: one implementation per
// toolkit, chosen by the build.
#pragma once

#include <memory>
#include <optional>

#include "base/result.h"
#include "platform/assembly.h"
#include "platform/config.h"
#include "platform/window_icon.h"

namespace qv::platform {

class RunnableApplication;

// The program's own icon as an RGBA picture, or nothing when it cannot be had. Before the build.
std::optional<RgbaImage> read_default_window_icon();

// Creates the event loop on the calling thread, which becomes the main thread, starts the
// background task runtime and sets up every registered facility with its part of `config`.
// Fails with the toolkit's or the facility's description of the problem.
Result<std::unique_ptr<RunnableApplication>> build_application(ApplicationAssembly assembly,
                                                               AppConfig config);

class RunnableApplication {
 public:
  virtual ~RunnableApplication() = default;
  // Runs the event loop: calls the setup hook once the loop is ready, then dispatches events
  // until the last window has closed. Fails with the setup hook's error, before any window shows.
  virtual Result<void> run() = 0;
};

}  // namespace qv::platform
