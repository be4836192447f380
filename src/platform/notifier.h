// The desktop notification facility: shows notifications and reports what the user did with
// them to the listeners registered with it.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.h"

namespace qv::platform {

// The action reported for a click on the notification itself, whatever the system calls it.
inline constexpr char kTapAction[] = "tap";

struct NotificationRequest {
  std::string title;  // plain text
  std::string body;   // plain text; the facility escapes it for servers that read markup
  // From 0 to 2147483647. A later request with the same identifier takes the place of the
  // notification shown with it, if that is still there; without one the facility chooses.
  std::optional<std::int32_t> identifier;
  // Kept by the facility, never shown, and handed back as it is with the user's action.
  nlohmann::json extra = nlohmann::json::object();
};

struct NotificationAction {
  std::string action;    // kTapAction, or the identifier of another action under its own name
  nlohmann::json extra;  // the acted-on notification's extra map, as it was when shown
};

using NotificationActionListener = std::function<void(const NotificationAction& action)>;

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows a notification now; fails with a displayable text. Any thread.
  virtual Result<void> show(const NotificationRequest& request) = 0;
  // Listeners may be called on a thread of the facility's own choosing. Any thread.
  virtual void add_action_listener(NotificationActionListener listener) = 0;
};

}  // namespace qv::platform
