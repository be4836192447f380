#include "platform/builtin_commands.h"

#include <string>

#include "platform/application.h"

namespace qv::platform {
namespace {

enum class WindowQuery { kTitle, kInnerSize, kIsFocused, kIsMinimized };

std::optional<WindowQuery> window_query(std::string_view name) {
  if (name == "window.title") return WindowQuery::kTitle;
  if (name == "window.inner_size") return WindowQuery::kInnerSize;
  if (name == "window.is_focused") return WindowQuery::kIsFocused;
  if (name == "window.is_minimized") return WindowQuery::kIsMinimized;
  return std::nullopt;
}

CommandResult answer(const Window& window, WindowQuery query) {
  switch (query) {
    case WindowQuery::kTitle:
      return nlohmann::json(window.title());
    case WindowQuery::kInnerSize: {
      const Size size = window.inner_size();
      return nlohmann::json{{"width", size.width}, {"height", size.height}};
    }
    case WindowQuery::kIsFocused:
      return nlohmann::json(window.is_focused());
    case WindowQuery::kIsMinimized:
      return nlohmann::json(window.is_minimized());
  }
  return fail("unknown window query");
}

}  // namespace

std::optional<CommandResult> run_builtin_command(const CommandCall& call) {
  if (call.name == "app.name") return CommandResult(call.app.config().product_name);
  if (call.name == "app.version") return CommandResult(call.app.config().version);
  const std::optional<WindowQuery> query = window_query(call.name);
  if (!query) return std::nullopt;
  // The calling window answers; a page cannot ask about another one.
  const Window* window = call.app.find_window(call.window_label);
  if (window == nullptr) return fail("window `" + std::string(call.window_label) + "` not found");
  return answer(*window, *query);
}

}  // namespace qv::platform
