#include "platform/download_names.h"

namespace qv::platform {

std::string numbered_file_name(std::string_view name, unsigned number) {
  if (number == 0) return std::string(name);
  std::size_t dot = name.rfind('.');
  // A dot at the very start names a hidden file, not a suffix.
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  std::string numbered(name.substr(0, dot));
  numbered += " (" + std::to_string(number) + ")";
  numbered += name.substr(dot);
  return numbered;
}

}  // namespace qv::platform
