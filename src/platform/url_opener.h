// The URL opener facility: hands a URL to the system's default application for its scheme.
#pragma once

#include <string_view>

#include "base/result.h"
#include "platform/facility.h"

namespace qv::platform {

class UrlOpener : public Facility {
 public:
  FacilityKind kind() const final { return FacilityKind::kUrlOpener; }
  // Starts the default application for the URL's scheme without waiting for it; the error text
  // is the system's own. Any thread.
  virtual Result<void> open_url(std::string_view url) = 0;
};

}  // namespace qv::platform
