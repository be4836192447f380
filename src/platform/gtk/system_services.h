// Files handed to the desktop's default application for their content type, through GIO.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::platform::gtk {

// The default application's display name; fails when the desktop has none for the type.
Result<std::string> default_application_for(std::string_view content_type);

// Starts the default application for `content_type` with `file`; not waited for.
Result<void> open_file_with_default_application(const std::filesystem::path& file,
                                                std::string_view content_type);

}  // namespace qv::platform::gtk
