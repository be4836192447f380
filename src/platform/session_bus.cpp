#include "platform/session_bus.h"

namespace qv::platform {

std::optional<std::string> bus_filter_folder(std::string_view address) {
  if (!address.starts_with("unix:")) return std::nullopt;
  constexpr std::string_view kPathKey = "path=";
  const std::size_t key = address.find(kPathKey);
  if (key == std::string_view::npos) return std::nullopt;
  std::string_view socket = address.substr(key + kPathKey.size());
  socket = socket.substr(0, socket.find(','));
  const std::size_t slash = socket.rfind('/');
  // A socket named without a folder lies in the working folder.
  if (slash == std::string_view::npos) return std::string(".");
  if (slash == 0) return std::string("/");
  return std::string(socket.substr(0, slash));
}

}  // namespace qv::platform
