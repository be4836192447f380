// UTF-8 <-> UTF-16 for the system's W functions. Strict both ways: text that is not Unicode (bytes
// that are not UTF-8, an unpaired surrogate) fails rather than turning into replacement
// characters, so a path or an argument is never silently changed.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::platform::win32 {

Result<std::wstring> wide(std::string_view utf8);
Result<std::string> narrow(std::wstring_view utf16);

}  // namespace qv::platform::win32
