// A file only the user can read, in a new folder only the user can enter.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/private_files.h"

namespace qv::platform::gtk {

// Private files on POSIX: "<parent>/<folder_prefix>XXXXXX" (mkdtemp, mode 0700) holding the new
// file (mode 0600); on failure nothing is left behind.
class PosixPrivateFiles final : public PrivateFiles {
 public:
  Result<std::filesystem::path> write_private_file(const std::filesystem::path& parent,
                                                   std::string_view folder_prefix,
                                                   std::string_view file_name,
                                                   std::span<const unsigned char> bytes) override;
};

// Puts `bytes` in place of the file at `path` (mode 0600) all at once: they go into a new file
// beside it, which is then renamed over it, so that a reader, or the next start after a crash,
// finds the old content or the new and never a part. On failure the old file is left as it was.
Result<void> replace_private_file(const std::filesystem::path& path,
                                  std::span<const unsigned char> bytes);

// The content of the file at `path` when it is a regular file of at most `limit` bytes; nothing
// otherwise (missing, unreadable, too long).
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace qv::platform::gtk
