#include "shell/commands/commands.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/text.h"
#include "base/url.h"
#include "platform/application.h"
#include "platform/web_constants.h"
#include "shell/navigation/external_opener.h"
#include "shell/notifications/notification_facility.h"
#include "shell/notifications/notifications.h"
#include "shell/portal_url.h"
#include "shell/notifications/taskbar_badge.h"

namespace qv {
namespace {

using platform::CommandCall;
using platform::CommandResult;

// Counts beyond this all draw the same "99+"; the limit keeps the number the badge sees small.
constexpr std::uint32_t kBadgeCountLimit = 99999;

CommandResult null_answer(Result<void> outcome) {
  if (!outcome) return fail(std::move(outcome.error()));
  return nlohmann::json(nullptr);
}

CommandResult portal_url() {
  return nlohmann::json(resolve_portal_url().text);
}

CommandResult open_external(const CommandCall& call, ExternalOpener& opener) {
  const auto arg = platform::argument(call, "url");
  if (!arg) return fail(arg.error());
  if (!(*arg)->is_string()) {
    return fail(platform::argument_error(call.name, "url", "expected a string"));
  }
  const std::optional<Url> url =
      Url::parse(trim_white_space((*arg)->get_ref<const std::string&>()));
  if (!url) return fail("Некорректная ссылка");
  if (!platform::is_system_handler_scheme(url->scheme())) {
    return fail("Ссылку этого типа нельзя открыть из приложения");
  }
  // The parser's serialisation, cut down to what the link means, not the page's text, is what
  // leaves the shell.
  const auto opened = opener.open(call.app.url_opener(), call.window_label, *url);
  if (opened) return nlohmann::json(nullptr);
  switch (opened.error().kind) {
    case ExternalOpenFailure::Kind::NotOpenable:
      return fail("Некорректная ссылка");
    case ExternalOpenFailure::Kind::TooMany:
      return fail("Не удалось открыть ссылку: слишком много ссылок подряд");
    case ExternalOpenFailure::Kind::Failed:
      break;
  }
  return fail("Не удалось открыть ссылку: " + opened.error().text);
}

// The count as a JSON integer from 0 to 4294967295; a fraction, even a whole one such as 5.0,
// is not an integer.
std::optional<std::uint32_t> badge_count(const nlohmann::json& count) {
  std::uint64_t value = 0;
  if (count.is_number_unsigned()) {
    value = count.get<std::uint64_t>();
  } else if (count.is_number_integer() && count.get<std::int64_t>() >= 0) {
    value = static_cast<std::uint64_t>(count.get<std::int64_t>());
  } else {
    return std::nullopt;
  }
  if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

CommandResult set_badge(const CommandCall& call) {
  const auto arg = platform::argument(call, "count");
  if (!arg) return fail(arg.error());
  const std::optional<std::uint32_t> count = badge_count(**arg);
  if (!count) {
    return fail(
        platform::argument_error(call.name, "count", "expected an integer from 0 to 4294967295"));
  }
  return null_answer(set_taskbar_badge(call.app.threads(), call.app.windows(),
                                       std::min(*count, kBadgeCountLimit)));
}

CommandResult notify(const CommandCall& call) {
  platform::Notifier* notifier = call.app.notifier();
  return native_notify(call, [notifier](const Notification& notification) {
    return show_notification(notifier, notification);
  });
}

// Permission counts as granted for as long as the notification facility is there to show them.
CommandResult notification_permission(const CommandCall& call) {
  if (call.app.notifier() == nullptr) return fail("no notification facility is registered");
  return nlohmann::json("granted");
}

}  // namespace

std::optional<CommandResult> dispatch_command(const CommandCall& call, ExternalOpener& opener) {
  const std::string_view name = call.name;
  if (name == "portal_url") return portal_url();
  if (name == "native_open_external") return open_external(call, opener);
  if (name == "native_set_badge") return set_badge(call);
  if (name == "native_clear_session")
    return null_answer(set_taskbar_badge(call.app.threads(), call.app.windows(), 0));
  if (name == "native_notify") return notify(call);
  if (name == "native_notification_permission" ||
      name == "native_request_notification_permission") {
    return notification_permission(call);
  }
  return std::nullopt;
}

}  // namespace qv
