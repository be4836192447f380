#include "platform/page_scripts.h"

namespace qv::platform {
namespace {

// Where the script names its transport; filled in here, once.
constexpr std::string_view kTransportSlot = "{{transport}}";

std::string_view transport_name(IpcTransport transport) {
  switch (transport) {
    case IpcTransport::kRelay:
      return "relay";
    case IpcTransport::kWebView:
      return "webview";
    case IpcTransport::kRequest:
      break;
  }
  return "request";
}

}  // namespace

std::optional<std::string> ipc_entry_script(IpcTransport transport) {
  const std::optional<std::string_view> stored = find_page_script(kIpcScriptKey);
  if (!stored) return std::nullopt;
  std::string script(*stored);
  const std::size_t slot = script.find(kTransportSlot);
  if (slot == std::string::npos) return std::nullopt;
  script.replace(slot, kTransportSlot.size(), transport_name(transport));
  return script;
}

}  // namespace qv::platform
