// The URL opener facility: hands a URL to the system's default application for its scheme.
#pragma once

#include <string_view>

#include "base/result.h"

namespace qv::platform {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Starts the default application for the URL's scheme without waiting for it; the error text
  // is the system's own. Any thread.
  virtual Result<void> open_url(std::string_view url) = 0;
};

}  // namespace qv::platform
