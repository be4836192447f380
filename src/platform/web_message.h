// Calls that come over an engine's own message channel (WebView2's web messages), where the
// engine names the sender by the address of the document that posted, and their answers. The
// message itself is the page's and is believed only where it can take rights away.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/command_layer.h"

namespace qv::platform {

// One call of the entry point (web/platform/ipc.js): its number, the command, the arguments as
// JSON text, and the origin the posting frame read of itself before page code ran.
struct WebMessageCall {
  nlohmann::json id;  // handed back as it came; null when the message had none
  std::string command;
  std::string args;
  std::string claimed_origin;
};

// The call in `message` (the JSON text the engine hands over). Fails with the text the caller
// is answered with when it is not a call of the entry point's; `id` is then still set where the
// message had one, so that the answer finds its call.
Result<WebMessageCall> read_web_message(std::string_view message, nlohmann::json& id);

// The origin of the calling document: scheme, host and port of `source`, the address the engine
// reports for it. "null", which admits nothing, for an address without a host and for a frame
// that read its own origin as opaque (a sandboxed frame's is, whatever its address).
std::string caller_origin(std::string_view source, std::string_view claimed_origin);

// The answer to call `id` as the entry point reads it: status and body as the command layer
// gave them.
std::string web_message_answer(const nlohmann::json& id, const IpcResponse& response);

}  // namespace qv::platform
