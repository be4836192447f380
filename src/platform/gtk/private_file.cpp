/*
 * Writes files with owner-only modes and reads short ones back, through plain file descriptors.
 * Both writers pass their bytes to write_all, keep the first error while still closing the
 * descriptor, and remove their unfinished file before returning the failure. One creates a file in
 * a fresh folder, the other swaps a finished temporary file into place.
 */
#include "platform/gtk/private_file.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace qv::platform::gtk {
namespace {

constexpr int kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

std::string system_error(const std::string& what, int error) {
  return what + ": " + g_strerror(error);
}

// One write may take only part of the bytes: if 4 of 10 go out, the span shrinks to the other 6
// and the loop goes on. An interrupted call is repeated, and an empty span succeeds without
// writing.
Result<void> write_all(int fd, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(g_strerror(errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

Result<std::filesystem::path> PosixPrivateFiles::write_private_file(
    const std::filesystem::path& parent, std::string_view folder_prefix, std::string_view file_name,
    std::span<const unsigned char> bytes) {
  // Checked before anything is created: a slash or a dot name could lead out of the new folder.
  if (file_name.empty() || file_name.find('/') != std::string_view::npos || file_name == "." ||
      file_name == "..") {
    return fail("not a plain file name: " + std::string(file_name));
  }
  std::string folder = (parent / (std::string(folder_prefix) + "XXXXXX")).string();
  // Replaces the six X's inside the string itself, so folder holds the real name from here on.
  if (g_mkdtemp_full(folder.data(), kFolderMode) == nullptr) {
    return fail(system_error("cannot create a folder in " + parent.string(), errno));
  }
  const std::filesystem::path file = std::filesystem::path(folder) / std::string(file_name);
  const std::string file_text = file.string();

  const int fd =
      ::open(file_text.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    // Saved first, because removing the folder may change errno.
    const int error = errno;
    g_rmdir(folder.c_str());
    return fail(system_error("cannot create " + file_text, error));
  }
  Result<void> written = write_all(fd, bytes);
  // A full disk may only show when the file is closed.
  if (::close(fd) != 0 && written) written = fail(g_strerror(errno));
  if (!written) {
    // The file goes before the folder, since only an empty folder can be removed.
    g_unlink(file_text.c_str());
    g_rmdir(folder.c_str());
    return fail("cannot write " + file_text + ": " + written.error());
  }
  return file;
}

Result<void> replace_private_file(const std::filesystem::path& path,
                                  std::span<const unsigned char> bytes) {
  // In the same directory as the target, because a rename cannot cross file systems.
  std::string temporary = path.string() + ".XXXXXX";
  const int fd =
      g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, static_cast<int>(kFileMode));
  if (fd < 0) return fail(system_error("cannot create a file beside " + path.string(), errno));
  Result<void> written = write_all(fd, bytes);
  // Without this the rename may reach the disk before the content, and a crash leave an empty
  // file in the old one's place.
  if (written && ::fsync(fd) != 0) written = fail(g_strerror(errno));
  if (::close(fd) != 0 && written) written = fail(g_strerror(errno));
  if (written && g_rename(temporary.c_str(), path.c_str()) != 0) {
    written = fail(g_strerror(errno));
  }
  if (!written) {
    g_unlink(temporary.c_str());
    return fail("cannot write " + path.string() + ": " + written.error());
  }
  return {};
}

// The result is set only at end of file, so a read error or too much content returns nothing,
// while an empty file returns an empty string. A symbolic link as the last part of the path is
// refused.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  std::optional<std::string> result;
  for (;;) {
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    if (got == 0) {
      result = std::move(content);
      break;
    }
    content.append(buffer, static_cast<std::size_t>(got));
    // With a limit of 300, a 300-byte file passes as 256 and then 44 bytes; a longer one stops
    // here without being read to its end.
    if (content.size() > limit) break;
  }
  ::close(fd);
  return result;
}

}  // namespace qv::platform::gtk
