// The platform's own page scripts compiled into the program: the IPC entry point and the
// facilities' scripts, keyed "/<file name>".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/embedded.h"

namespace qv::embedded {
extern const std::span<const EmbeddedFile> platform_page_scripts;
}  // namespace qv::embedded

namespace qv::platform {

// The script that installs the IPC entry point; it runs first, in every frame.
inline constexpr std::string_view kIpcScriptKey = "/ipc.js";
// Where the entry point posts script messages: the script that takes them over in the private
// script world, also in every frame.
inline constexpr std::string_view kIpcRelayScriptKey = "/ipc_relay.js";
// In the same world of the top-level document, given the document rules: stops the document's
// own links and forms to documents the rules refuse before the engine starts the navigation.
inline constexpr std::string_view kNavigationGuardScriptKey = "/navigation_guard.js";
// In the same world of every frame: names the frame that asks for a new window with a link.
inline constexpr std::string_view kNewWindowLinksScriptKey = "/new_window_links.js";
// The GTK backend's too: the window's keys and wheel that its engine does not hand back.
inline constexpr std::string_view kWindowKeysScriptKey = "/window_keys.js";

// How the entry point's calls reach the native side, as the backend's engine allows.
enum class IpcTransport {
  // DOM events to the relay in a private script world (kIpcRelayScriptKey), whose script
  // messages carry the origin that world reads; requests where no relay answers.
  kRelay,
  // The engine's own message channel (window.chrome.webview), whose sender the engine names.
  kWebView,
  // Requests to the IPC scheme, named by the Origin header the engine sets.
  kRequest,
};

// The script's text, or nothing for a key no script has.
inline std::optional<std::string_view> find_page_script(std::string_view key) {
  for (const embedded::EmbeddedFile& file : embedded::platform_page_scripts) {
    if (file.path == key) return embedded::as_text(file);
  }
  return std::nullopt;
}

// The entry point's script for `transport`, or nothing when the program lacks it.
std::optional<std::string> ipc_entry_script(IpcTransport transport);

}  // namespace qv::platform
