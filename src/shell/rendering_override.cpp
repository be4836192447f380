#include "shell/rendering_override.h"

#include "base/text.h"

namespace qv {

RenderingOverride rendering_override(const Result<std::optional<std::string>>& value) {
  const std::string prefix = std::string("quorvane-native: ") + kRenderingVariable;
  if (!value) return {std::nullopt, prefix + " is not text; ignored"};
  if (!value->has_value()) return {};
  const std::string_view word = trim_white_space(**value);
  if (word.empty()) return {};
  if (word == "composited") return {platform::Rendering::kComposited, std::nullopt};
  if (word == "direct") return {platform::Rendering::kDirect, std::nullopt};
  // The value is the user's own, but it goes to a terminal: only printable ASCII of it is shown.
  std::string shown;
  for (const char c : word.substr(0, 40)) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
  return {std::nullopt, prefix + "=" + shown + " is neither composited nor direct; ignored"};
}

}  // namespace qv
