// The application's assembly: the facilities in the order of their registration, the command
// dispatcher and the setup hook. The toolkit backend builds the application from it.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/command.h"
#include "platform/facility.h"

namespace qv::platform {

class Application;

// Runs once on the main thread when the event loop has started, before any window exists. An
// error ends the application before anything is shown.
using SetupHook = std::function<Result<void>(Application& app)>;

class ApplicationAssembly {
 public:
  // Facilities are set up, and their page scripts run, in the order of registration. A kind
  // registered twice counts once, at its first place.
  ApplicationAssembly& register_facility(FacilityKind kind) {
    for (FacilityKind known : facilities_) {
      if (known == kind) return *this;
    }
    facilities_.push_back(kind);
    return *this;
  }
  ApplicationAssembly& set_command_dispatcher(CommandDispatcher dispatcher) {
    dispatcher_ = std::move(dispatcher);
    return *this;
  }
  ApplicationAssembly& set_setup_hook(SetupHook hook) {
    setup_hook_ = std::move(hook);
    return *this;
  }

  const std::vector<FacilityKind>& facilities() const { return facilities_; }
  CommandDispatcher take_dispatcher() { return std::exchange(dispatcher_, {}); }
  SetupHook take_setup_hook() { return std::exchange(setup_hook_, {}); }

 private:
  std::vector<FacilityKind> facilities_;
  CommandDispatcher dispatcher_;
  SetupHook setup_hook_;
};

}  // namespace qv::platform
