#include "shell/notification_facility.h"

namespace qv {

platform::NotificationRequest notification_request(const Notification& notification) {
  return {notification.title, notification.body, notification.numeric_id, notification.extra};
}

NotificationActionEvent notification_action_event(const platform::NotificationAction& action) {
  return {action.action, action.extra};
}

Result<void> show_notification(platform::Notifier* notifier, const Notification& notification) {
  if (notifier == nullptr) return fail("no notification facility is registered");
  return notifier->show(notification_request(notification));
}

}  // namespace qv
