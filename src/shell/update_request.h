// The update check's request URL: the configured endpoint template with its placeholders
// filled in.
#pragma once

#include <string_view>

#include "base/result.h"
#include "base/url.h"

namespace qv {

struct UpdateRequestValues {
  std::string_view current_version;  // the running version, "0.1.9"
  std::string_view target;           // "windows", "linux"
  std::string_view arch;             // "x86_64"
  std::string_view bundle_type;      // installer kind: "nsis", "msi", "deb", ... or "unknown"
};

// Replaces "{{current_version}}", "{{target}}", "{{arch}}" and "{{bundle_type}}", each first in
// its percent-encoded form ("%7B%7Btarget%7D%7D"), then literally, and parses the result as an
// absolute URL. Fails when the result is not one.
Result<Url> update_request_url(std::string_view endpoint_template,
                               const UpdateRequestValues& values);

}  // namespace qv
