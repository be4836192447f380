#include "shell/notifications/notification_facility.h"

#include <string_view>

#include "shell/navigation/portal_links.h"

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

void listen_for_notification_actions(platform::Notifier* notifier,
                                     platform::WindowDirectory& windows, Url portal) {
  if (notifier == nullptr) return;
  // The facility may report from a thread of its own; navigate_main_window queues its window
  // work to the main thread.
  notifier->add_action_listener(
      [&windows, portal = std::move(portal)](const platform::NotificationAction& action) {
        on_notification_action(notification_action_event(action), [&](std::string_view href) {
          navigate_main_window(href, portal, windows);
        });
      });
}

}  // namespace qv
