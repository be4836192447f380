// The notification facility on the freedesktop notification protocol, spoken over the session bus
// to whichever server owns org.freedesktop.Notifications at the time. A click on a notification
// reaches the listeners as kTapAction.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/notifier.h"
#include "platform/window_icon.h"

namespace qv::platform::gtk {

class DbusNotifier final : public Notifier {
 public:
  // `app_name` names the application to the user, `desktop_entry` is its desktop file's name
  // without ".desktop", and `icon` is shown with every notification when there is one.
  DbusNotifier(std::string app_name, std::string desktop_entry,
               const std::optional<RgbaImage>& icon);
  ~DbusNotifier() override;
  DbusNotifier(const DbusNotifier&) = delete;
  DbusNotifier& operator=(const DbusNotifier&) = delete;

  Result<void> show(const NotificationRequest& request) override;
  void add_action_listener(NotificationActionListener listener) override;

  // What the signal handlers share with the facility; outlives it while the bus still holds it.
  struct Shared;

 private:
  Result<GDBusConnection*> connection();
  void disconnect();

  std::string app_name_;
  std::string desktop_entry_;
  GVariantPtr icon_;  // the "image-data" hint's value, or null
  std::shared_ptr<Shared> shared_;

  // One show at a time, so that each sees the identifiers the one before it was given.
  std::mutex show_mutex_;
  // The rest under show_mutex_. A connection of our own rather than the process's shared one:
  // when the bus goes away it is merely closed, and the next show connects afresh.
  GObjectPtr<GDBusConnection> connection_;
  guint action_subscription_ = 0;
  guint closed_subscription_ = 0;
  guint name_watch_ = 0;
};

}  // namespace qv::platform::gtk
