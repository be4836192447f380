// The process environment read as Unicode text on every system. It is bytes on POSIX systems and
// UTF-16 on Windows, where the C library's getenv would hand over a value that is not Unicode
// with replacement characters in it, as if it were. One implementation per system
// (os/environment_*.cpp), chosen by the build.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv {

// The value of the variable `name` as UTF-8: nothing when it is not set, a failure when the value
// is not Unicode text (bytes that are not UTF-8; on Windows an unpaired surrogate).
Result<std::optional<std::string>> environment_variable(std::string_view name);

}  // namespace qv
