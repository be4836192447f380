#include "platform/rendering.h"

#include <array>
#include <string_view>

#include "base/ascii.h"

namespace qv::platform {
namespace {

// Mesa's reading of a yes/no switch, whose default is no: these words are yes, in any case.
bool mesa_true(const std::optional<std::string>& value) {
  if (!value) return false;
  const std::string word = ascii_lowercase(*value);
  return word == "1" || word == "t" || word == "true" || word == "y" || word == "yes";
}

// Mesa's drivers that rasterise on the processor, named as Mesa takes them (case matters).
bool software_driver(const std::optional<std::string>& driver) {
  if (!driver) return false;
  constexpr std::array<std::string_view, 4> kSoftware = {"llvmpipe", "softpipe", "swrast", "swr"};
  for (const std::string_view known : kSoftware) {
    if (*driver == known) return true;
  }
  return false;
}

}  // namespace

Rendering choose_rendering(const GraphicsFacts& facts) {
  if (!facts.render_node) return Rendering::kDirect;
  if (mesa_true(facts.libgl_always_software)) return Rendering::kDirect;
  if (software_driver(facts.gallium_driver)) return Rendering::kDirect;
  return Rendering::kComposited;
}

}  // namespace qv::platform
