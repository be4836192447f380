#include "platform/builtin_commands.h"

#include <array>
#include <string>

#include "platform/application.h"

namespace qv::platform {
namespace {

// `window` is the calling window; never null for a command about the window.
using Handler = CommandResult (*)(const CommandCall& call, const Window* window);

struct BuiltinCommand {
  std::string_view name;
  bool about_window;  // answered for the calling window, which must exist
  Handler handler;
};

// The lambdas capture nothing, so they convert to plain function pointers and the table can be a
// compile-time constant. A new command needs the array size raised too.
constexpr std::array<BuiltinCommand, 6> kCommands{{
    {"app.name", false,
     [](const CommandCall& call, const Window*) -> CommandResult {
       return call.app.config().product_name;
     }},
    {"app.version", false,
     [](const CommandCall& call, const Window*) -> CommandResult {
       return call.app.config().version;
     }},
    {"window.title", true,
     [](const CommandCall&, const Window* window) -> CommandResult { return window->title(); }},
    {"window.inner_size", true,
     [](const CommandCall&, const Window* window) -> CommandResult {
       const Size size = window->inner_size();
       return nlohmann::json{{"width", size.width}, {"height", size.height}};
     }},
    {"window.is_focused", true,
     [](const CommandCall&, const Window* window) -> CommandResult {
       return window->is_focused();
     }},
    {"window.is_minimized", true,
     [](const CommandCall&, const Window* window) -> CommandResult {
       return window->is_minimized();
     }},
}};

// Derived from `kCommands`, so the published names cannot drift from the commands answered.
constexpr std::array<std::string_view, kCommands.size()> kNames = [] {
  std::array<std::string_view, kCommands.size()> names{};
  for (std::size_t i = 0; i < kCommands.size(); ++i) names[i] = kCommands[i].name;
  return names;
}();

}  // namespace

std::span<const std::string_view> builtin_command_names() {
  return kNames;
}

std::optional<CommandResult> run_builtin_command(const CommandCall& call) {
  for (const BuiltinCommand& command : kCommands) {
    if (command.name != call.name) continue;
    // The calling window answers; a page cannot ask about another one.
    const Window* window = call.app.windows().find_window(call.window_label);
    if (command.about_window && window == nullptr) {
      return fail("window `" + std::string(call.window_label) + "` not found");
    }
    return command.handler(call, window);
  }
  return std::nullopt;
}

}  // namespace qv::platform
