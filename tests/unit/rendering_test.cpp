/*
 * Checks two decisions by table: choose_rendering picks composited or direct drawing from facts
 * about the machine, and rendering_override reads a mode forced by a setting. All inputs are
 * passed in as values, so the results do not depend on the hardware or environment of the machine
 * running the tests.
 */
#include "platform/rendering.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/rendering_override.h"

namespace qv {
namespace {

using platform::GraphicsFacts;
using platform::Rendering;

TEST(ChooseRendering, CompositesOnlyWhereOpenGlRunsOnAGraphicsProcessor) {
  // Kept apart from the empty string, which is a value that was set but switches nothing on.
  const std::optional<std::string> unset;
  struct Case {
    const char* what;
    GraphicsFacts facts;
    Rendering expected;
  };
  // The facts are, in order: whether there is a render node, LIBGL_ALWAYS_SOFTWARE and
  // GALLIUM_DRIVER. Without a node the other two do not matter. The switch is matched in any
  // letter case, so "TRUE" forces software, but driver names must match exactly, so "LLVMPIPE"
  // does not.
  const Case cases[] = {
      {"a render node and no switch", {true, unset, unset}, Rendering::kComposited},
      {"no render node", {false, unset, unset}, Rendering::kDirect},
      {"no render node, whatever the driver", {false, "0", "iris"}, Rendering::kDirect},
      // LIBGL_ALWAYS_SOFTWARE as Mesa reads it.
      {"software forced: 1", {true, "1", unset}, Rendering::kDirect},
      {"software forced: true", {true, "TRUE", unset}, Rendering::kDirect},
      {"software forced: yes", {true, "Yes", unset}, Rendering::kDirect},
      {"software forced: y", {true, "y", unset}, Rendering::kDirect},
      {"software forced: t", {true, "t", unset}, Rendering::kDirect},
      {"software not forced: 0", {true, "0", unset}, Rendering::kComposited},
      {"software not forced: false", {true, "false", unset}, Rendering::kComposited},
      {"software not forced: empty", {true, "", unset}, Rendering::kComposited},
      {"software not forced: a word Mesa ignores", {true, "maybe", unset}, Rendering::kComposited},
      // GALLIUM_DRIVER naming a driver that rasterises on the processor.
      {"llvmpipe", {true, unset, "llvmpipe"}, Rendering::kDirect},
      {"softpipe", {true, unset, "softpipe"}, Rendering::kDirect},
      {"swrast", {true, unset, "swrast"}, Rendering::kDirect},
      {"a hardware driver", {true, unset, "radeonsi"}, Rendering::kComposited},
      {"zink over a graphics processor", {true, unset, "zink"}, Rendering::kComposited},
      {"a name Mesa does not know in that case", {true, unset, "LLVMPIPE"}, Rendering::kComposited},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::choose_rendering(c.facts), c.expected) << c.what;
  }
}

TEST(RenderingOverride, ForcesEitherModeAndIgnoresAnythingElseWithOneLine) {
  struct Case {
    // Three states: a failure when the value is not text, an empty optional when it is unset, and
    // otherwise the string.
    Result<std::optional<std::string>> value;
    std::optional<Rendering> forced;
    std::optional<std::string> complaint;
  };
  const std::string ignored = " is neither composited nor direct; ignored";
  const Case cases[] = {
      {std::optional<std::string>(), std::nullopt, std::nullopt},
      {std::optional<std::string>(""), std::nullopt, std::nullopt},
      {std::optional<std::string>("  "), std::nullopt, std::nullopt},
      {std::optional<std::string>("composited"), Rendering::kComposited, std::nullopt},
      {std::optional<std::string>("direct"), Rendering::kDirect, std::nullopt},
      {std::optional<std::string>(" direct\n"), Rendering::kDirect, std::nullopt},
      {std::optional<std::string>("Direct"), std::nullopt,
       "quorvane-native: QUORVANE_RENDERING=Direct" + ignored},
      {std::optional<std::string>("gpu"), std::nullopt,
       "quorvane-native: QUORVANE_RENDERING=gpu" + ignored},
      {std::optional<std::string>("d\x1b[2Jx\xD0\x96"), std::nullopt,
       "quorvane-native: QUORVANE_RENDERING=d?[2Jx??" + ignored},
      {fail("not UTF-8"), std::nullopt, "quorvane-native: QUORVANE_RENDERING is not text; ignored"},
  };
  for (const Case& c : cases) {
    const RenderingOverride got = rendering_override(c.value);
    // Only labels failures. The optional inside may be read only when the outer result holds a
    // value.
    const std::string shown = c.value ? c.value->value_or("(unset)") : "(not text)";
    EXPECT_EQ(got.rendering, c.forced) << shown;
    EXPECT_EQ(got.complaint, c.complaint) << shown;
  }
}

}  // namespace
}  // namespace qv
