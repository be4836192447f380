// The process facility: brings its page commands (end or restart the process); the shell makes no
// native use of it.
#pragma once

#include "platform/facility.h"

namespace qv::platform {

class ProcessFacility final : public Facility {
 public:
  FacilityKind kind() const override { return FacilityKind::kProcess; }
};

}  // namespace qv::platform
