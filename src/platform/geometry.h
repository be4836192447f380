// Sizes of windows in logical pixels (the toolkit scales them by the monitor's scale factor).
#pragma once

namespace qv::platform {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

}  // namespace qv::platform
