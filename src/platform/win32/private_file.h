// Private files on Windows: a new folder whose access list admits only the current user, holding
// the new file (which takes the folder's list by inheritance).
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.h"
#include "platform/private_files.h"

namespace qv::platform::win32 {

// The folder is named `folder_prefix` and random characters; on failure nothing is left behind.
class AclPrivateFiles final : public PrivateFiles {
 public:
  Result<std::filesystem::path> write_private_file(const std::filesystem::path& parent,
                                                   std::string_view folder_prefix,
                                                   std::string_view file_name,
                                                   std::span<const unsigned char> bytes) override;
};

}  // namespace qv::platform::win32
