// The shell's notifications on the platform's notification facility: what the facility is asked
// to show, and what an action it reports means to the shell.
#pragma once

#include "base/result.h"
#include "platform/notifier.h"
#include "shell/notifications.h"

namespace qv {

platform::NotificationRequest notification_request(const Notification& notification);

NotificationActionEvent notification_action_event(const platform::NotificationAction& action);

// Shows `notification` through `notifier`, or fails when no notification facility is registered.
Result<void> show_notification(platform::Notifier* notifier, const Notification& notification);

}  // namespace qv
