// A file only the user can read, in a new folder only the user can enter.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.h"

namespace qv::platform::gtk {

// Makes "<parent>/<folder_prefix>XXXXXX" (mkdtemp, mode 0700) and writes `bytes` into a new file
// `file_name` there (mode 0600). On failure nothing is left behind.
Result<std::filesystem::path> write_private_file(const std::filesystem::path& parent,
                                                 std::string_view folder_prefix,
                                                 std::string_view file_name,
                                                 std::span<const unsigned char> bytes);

}  // namespace qv::platform::gtk
