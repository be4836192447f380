// The desktop notification facility: shows notifications and reports what the user did with
// them to the listeners registered with it.
#pragma once

#include <functional>
#include <string>

#include "base/result.h"
#include "platform/facility.h"

namespace qv::platform {

struct NotificationRequest {
  std::string title;
  std::string body;  // plain text; the facility escapes it for servers that read markup
  // Handed back untouched with the user's action, so a click can be told apart.
  std::string payload;
};

struct NotificationAction {
  std::string action;   // "default" for a click on the notification itself
  std::string payload;  // the request's payload
};

using NotificationActionListener = std::function<void(const NotificationAction& action)>;

class Notifier : public Facility {
 public:
  FacilityKind kind() const final { return FacilityKind::kNotification; }
  // Shows a notification now. Any thread.
  virtual Result<void> show(const NotificationRequest& request) = 0;
  // Listeners may be called on a thread of the facility's own choosing. Any thread.
  virtual void add_action_listener(NotificationActionListener listener) = 0;
};

}  // namespace qv::platform
