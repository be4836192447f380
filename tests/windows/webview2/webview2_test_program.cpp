// The Windows program as the WebView2 tests run it (webview2_test.py): the program's own
// assembly, configuration and backend with its WebView2 web view, built from the same objects,
// with one change: QV_TEST_UPDATE_ORIGIN replaces the scheme and host of the update endpoints, so
// that the start-up update check stays on loopback.
#include <string>

#include "base/environment.h"
#include "platform/backend.h"
#include "run_shell.h"
#include "shell/config.h"

int main() {
  using namespace qv;
  platform::ApplicationAssembly assembly = shell_assembly();
  platform::AppConfig config = load_shell_config(platform::read_default_window_icon());
  const auto variable = environment_variable("QV_TEST_UPDATE_ORIGIN");
  if (const std::optional<std::string> origin = variable ? *variable : std::nullopt;
      origin && !origin->empty()) {
    for (std::string& endpoint : config.updater.endpoints) {
      const std::string url = endpoint;
      const std::size_t host = url.find("://");
      const std::size_t path = url.find('/', host == std::string::npos ? 0 : host + 3);
      if (path != std::string::npos) endpoint = *origin + url.substr(path);
    }
  }
  return run_application(platform::build_application(std::move(assembly), std::move(config)));
}
