#include "shell/notifications/notifications.h"

#include <utility>

#include "base/text.h"
#include "shell/navigation/portal_links.h"

namespace qv {
namespace {

constexpr std::string_view kCommand = "native_notify";

bool is_notification_kind(std::string_view kind) {
  return kind == "message" || kind == "mention" || kind == "inbox";
}

std::string field_key(std::string_view field) {
  return "payload." + std::string(field);
}

Result<std::string> required_text(const nlohmann::json& payload, std::string_view field) {
  const auto it = payload.find(field);
  if (it == payload.end()) {
    return fail(platform::argument_error(kCommand, field_key(field),
                                         "missing required key `" + field_key(field) + "`"));
  }
  if (!it->is_string()) {
    return fail(platform::argument_error(kCommand, field_key(field), "expected a string"));
  }
  return it->get<std::string>();
}

Result<std::optional<std::string>> optional_text(const nlohmann::json& payload,
                                                 std::string_view field) {
  const auto it = payload.find(field);
  if (it == payload.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) {
    return fail(platform::argument_error(kCommand, field_key(field), "expected a string or null"));
  }
  return std::optional<std::string>(it->get<std::string>());
}

}  // namespace

Result<NativeNotifyPayload> read_native_notify_payload(const nlohmann::json& payload) {
  if (!payload.is_object()) {
    return fail(platform::argument_error(kCommand, "payload", "expected an object"));
  }
  NativeNotifyPayload read;
  for (auto [field, text] : {std::pair{"kind", &read.kind}, std::pair{"title", &read.title},
                             std::pair{"body", &read.body}, std::pair{"href", &read.href}}) {
    Result<std::string> value = required_text(payload, field);
    if (!value) return fail(std::move(value.error()));
    *text = std::move(*value);
  }
  Result<std::optional<std::string>> tag = optional_text(payload, "tag");
  if (!tag) return fail(std::move(tag.error()));
  read.tag = std::move(*tag);
  return read;
}

std::int32_t notification_tag_id(std::string_view tag) {
  std::uint32_t hash = 2166136261u;
  for (const char c : tag) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return static_cast<std::int32_t>(hash & 0x7FFFFFFFu);
}

Result<bool> native_notify(const NativeNotifyPayload& payload, NotifyRateLimiter& limiter,
                           const ShowNotification& show) {
  // The order of the checks is part of the answer: a payload that fails before the limiter
  // costs nothing, one that fails after it still counts.
  const std::string_view kind = trim_white_space(payload.kind);
  if (!is_notification_kind(kind)) return fail("Недопустимый тип уведомления");

  std::optional<std::string> href = normalize_portal_href(trim_white_space(payload.href));
  if (!href) return fail("Некорректная ссылка уведомления");

  if (!limiter.try_admit()) return false;

  // A cut can end in white space; it is left there, as the page would count it.
  const std::string_view title =
      cut_code_points(trim_white_space(payload.title), NOTIFY_TITLE_MAX_CHARS);
  const std::string_view body =
      cut_code_points(trim_white_space(payload.body), NOTIFY_BODY_MAX_CHARS);
  if (title.empty()) return fail("Пустой заголовок уведомления");

  Notification notification;
  notification.title = std::string(title);
  notification.body = std::string(body);
  notification.extra["href"] = std::move(*href);
  notification.extra["kind"] = std::string(kind);
  if (payload.tag) {
    const std::string_view tag = trim_white_space(*payload.tag);
    if (!tag.empty()) {
      notification.numeric_id = notification_tag_id(tag);
      notification.extra["tag"] = std::string(tag);
    }
  }

  if (Result<void> shown = show(notification); !shown) return fail(std::move(shown.error()));
  return true;
}

platform::CommandResult native_notify(const platform::CommandCall& call,
                                      const ShowNotification& show) {
  const auto arg = platform::argument(call, "payload");
  if (!arg) return fail(arg.error());
  Result<NativeNotifyPayload> payload = read_native_notify_payload(**arg);
  if (!payload) return fail(std::move(payload.error()));
  Result<bool> shown = native_notify(*payload, notify_rate_limiter(), show);
  if (!shown) return fail(std::move(shown.error()));
  return nlohmann::json(*shown);
}

void on_notification_action(const NotificationActionEvent& event, const NavigatePortal& navigate) {
  if (event.action != "tap" || !event.extra || !event.extra->is_object()) return;
  const auto href = event.extra->find("href");
  if (href == event.extra->end() || !href->is_string()) return;
  navigate(href->get_ref<const std::string&>());
}

}  // namespace qv
