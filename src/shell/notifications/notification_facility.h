// The shell's notifications on the platform's notification facility: what the facility is asked
// to show, and what an action it reports means to the shell.
#pragma once

#include "base/result.h"
#include "base/url.h"
#include "platform/window_directory.h"
#include "platform/notifier.h"
#include "shell/notifications/notifications.h"

namespace qv {

platform::NotificationRequest notification_request(const Notification& notification);

NotificationActionEvent notification_action_event(const platform::NotificationAction& action);

// Shows `notification` through `notifier`, or fails when no notification facility is registered.
Result<void> show_notification(platform::Notifier* notifier, const Notification& notification);

// Registers on_notification_action with the application's notification facility, if it has
// one, so that a click on a notification brings the main window to the notification's link on
// `portal`. `app` must outlive the facility's reports (it owns the facility).
void listen_for_notification_actions(platform::Notifier* notifier,
                                     platform::WindowDirectory& windows, Url portal);

}  // namespace qv
