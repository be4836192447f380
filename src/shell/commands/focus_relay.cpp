#include "shell/commands/focus_relay.h"

namespace qv {

std::string focus_relay_script(bool focused) {
  std::string script =
      "(function(){try{if(window.__QUORVANE_NATIVE__){window.__QUORVANE_NATIVE__.windowFocused=";
  script += focused ? "true" : "false";
  script += ";}}catch(e){}})();";
  return script;
}

std::optional<std::string> focus_relay(const platform::WindowEvent& event) {
  if (event.kind != platform::WindowEvent::Kind::Focus) return std::nullopt;
  return focus_relay_script(event.focused);
}

}  // namespace qv
