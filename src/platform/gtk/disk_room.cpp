#include "platform/gtk/disk_room.h"

#include <sys/statvfs.h>

#include <cstdint>

namespace qv::platform::gtk {
namespace {

// Several times what a new profile takes, so that the first pages and cookies fit as well.
constexpr std::uint64_t kRoomToStart = std::uint64_t{1} << 20;

}  // namespace

bool short_of_room(const std::string& folder) {
  struct statvfs file_system {};
  if (statvfs(folder.c_str(), &file_system) != 0) return false;
  // What an ordinary user may still write: the blocks kept back for the administrator do not
  // count.
  const std::uint64_t room =
      static_cast<std::uint64_t>(file_system.f_bavail) * file_system.f_frsize;
  return room < kRoomToStart;
}

std::string no_room_text(const std::string& folder) {
  return "there is no room left in the folder " + folder;
}

}  // namespace qv::platform::gtk
