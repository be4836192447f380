// The rendering mode forced for diagnosis: QUORVANE_RENDERING=composited or =direct. Without it
// the platform chooses by what the machine can do.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "platform/rendering.h"

namespace qv {

inline constexpr char kRenderingVariable[] = "QUORVANE_RENDERING";

struct RenderingOverride {
  std::optional<platform::Rendering> rendering;
  // One line for standard error when a value was set but is not one of the two.
  std::optional<std::string> complaint;
};

// `value` as environment_variable() reads it: unset or empty forces nothing and says nothing;
// anything but the two words forces nothing either, with a complaint.
RenderingOverride rendering_override(const Result<std::optional<std::string>>& value);

}  // namespace qv
