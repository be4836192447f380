// Desktop notifications asked for by the portal: which payloads are shown, what the notification
// facility receives, and where a click on a shown notification takes the main window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/command.h"
#include "shell/notifications/notify_rate_limiter.h"

namespace qv {

inline constexpr std::size_t NOTIFY_TITLE_MAX_CHARS = 120;
inline constexpr std::size_t NOTIFY_BODY_MAX_CHARS = 240;

// The `payload` of native_notify as the page sent it, not yet trimmed or checked.
struct NativeNotifyPayload {
  std::string kind;
  std::string title;
  std::string body;
  std::string href;
  std::optional<std::string> tag;  // absent and null alike
};

// What the notification facility is asked to show.
struct Notification {
  std::string title;
  std::string body;  // may be empty
  // Only with a tag, so that a later notification with the same tag takes this one's place;
  // without it the facility chooses.
  std::optional<std::int32_t> numeric_id;
  // Comes back with the click: "href" and "kind", and "tag" only with a tag.
  nlohmann::json extra = nlohmann::json::object();
};

using ShowNotification = std::function<Result<void>(const Notification& notification)>;

// What the notification facility reports when the user acts on a shown notification.
struct NotificationActionEvent {
  std::string action;                   // "tap" for a click on the notification itself
  std::optional<nlohmann::json> extra;  // the shown notification's extra map, when reported
};

using NavigatePortal = std::function<void(std::string_view href)>;

// The payload from the JSON value of `payload`; the command layer's argument error, naming
// "payload" or "payload.<field>", when it is not an object or a field is missing or mistyped.
Result<NativeNotifyPayload> read_native_notify_payload(const nlohmann::json& payload);

// The numeric identifier of a trimmed, non-empty tag: its 32-bit FNV-1a hash with the top bit
// cleared, so that it is a non-negative 32-bit integer on every platform.
std::int32_t notification_tag_id(std::string_view tag);

// Checks the payload, spends one call of `limiter` and asks `show` for the notification: true
// when shown, false when the limit dropped it, or the failure text for the page.
Result<bool> native_notify(const NativeNotifyPayload& payload, NotifyRateLimiter& limiter,
                           const ShowNotification& show);

// The native_notify command on the process-wide limiter: reads `payload` and answers its
// JSON boolean or failure text.
platform::CommandResult native_notify(const platform::CommandCall& call,
                                      const ShowNotification& show);

// Moves the portal to the notification's link through `navigate` when the notification itself
// was clicked and its extra map holds a text "href"; ignores every other event.
void on_notification_action(const NotificationActionEvent& event, const NavigatePortal& navigate);

}  // namespace qv
