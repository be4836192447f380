// Files only the user may read: for what the application hands to another program of the user's
// (an installer) and no one else may change on its way.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.h"

namespace qv::platform {

class PrivateFiles {
 public:
  virtual ~PrivateFiles() = default;
  // Makes a new folder under `parent` that only the user may enter, named `folder_prefix` and a
  // few random characters, and writes `bytes` into a new file `file_name` there that only the
  // user may read and write. Returns the file's path. Any thread.
  virtual Result<std::filesystem::path> write_private_file(
      const std::filesystem::path& parent, std::string_view folder_prefix,
      std::string_view file_name, std::span<const unsigned char> bytes) = 0;
};

}  // namespace qv::platform
