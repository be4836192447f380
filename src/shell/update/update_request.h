// The update check's request URL: the configured endpoint template with its placeholders
// filled in.
#pragma once

#include <string_view>

#include "base/result.h"
#include "base/url.h"
#include "shell/update/running_copy.h"

namespace qv {

// Replaces "{{current_version}}", "{{target}}", "{{arch}}" and "{{bundle_type}}" (the installer
// kind) with the running copy's, each first in its percent-encoded form ("%7B%7Btarget%7D%7D"),
// then literally, and parses the result as an absolute URL. Fails when the result is not one.
Result<Url> update_request_url(std::string_view endpoint_template, const RunningCopy& running);

}  // namespace qv
