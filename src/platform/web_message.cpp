#include "platform/web_message.h"

#include <optional>

#include "base/url.h"

namespace qv::platform {
namespace {

std::optional<std::string> string_member(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

Result<WebMessageCall> read_web_message(std::string_view message, nlohmann::json& id) {
  id = nullptr;
  const nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    return fail("the call is not one of the entry point's");
  }
  if (const auto found = parsed.find("id"); found != parsed.end() && found->is_number_integer()) {
    id = *found;
  }
  std::optional<std::string> command = string_member(parsed, "cmd");
  std::optional<std::string> args = string_member(parsed, "args");
  std::optional<std::string> origin = string_member(parsed, "origin");
  if (id.is_null() || !command || !args || !origin) {
    return fail("the call is not one of the entry point's");
  }
  if (command->empty()) return fail("no command named in the request");
  return WebMessageCall{id, std::move(*command), std::move(*args), std::move(*origin)};
}

std::string caller_origin(std::string_view source, std::string_view claimed_origin) {
  const std::optional<Url> url = Url::parse(source);
  if (!url) return "null";
  std::string origin = url->origin();
  // A scheme of the application's own (the local content scheme) has an opaque origin by the
  // URL rules; the engine serialises it from scheme, host and port, as a frame reads it.
  if (origin == "null" && !url->is_special() && !url->hostname().empty()) {
    origin = url->scheme() + "://" + url->host_port();
  }
  // The frame's own reading can only take rights away: an opaque origin is the sandbox's mark,
  // which the address does not show.
  if (claimed_origin == "null") return "null";
  return origin;
}

std::string web_message_answer(const nlohmann::json& id, const IpcResponse& response) {
  const nlohmann::json answer = {{"id", id}, {"status", response.status}, {"body", response.body}};
  // A platform's failure text need not be UTF-8; the page gets it readable all the same.
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qv::platform
