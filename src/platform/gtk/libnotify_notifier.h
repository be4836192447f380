// The notification facility on libnotify (freedesktop notifications over the session bus). A
// click on a notification reaches the listeners as the "default" action.
#pragma once

#include <libnotify/notify.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/notifier.h"

namespace qv::platform {
class Application;
}

namespace qv::platform::gtk {

class LibnotifyNotifier final : public Notifier {
 public:
  LibnotifyNotifier(Application& app, std::string app_name);
  ~LibnotifyNotifier() override;
  LibnotifyNotifier(const LibnotifyNotifier&) = delete;
  LibnotifyNotifier& operator=(const LibnotifyNotifier&) = delete;

  Result<void> show(const NotificationRequest& request) override;
  void add_action_listener(NotificationActionListener listener) override;

 private:
  Result<void> show_on_main_thread(const NotificationRequest& request);
  void report(NotifyNotification* notification, const char* action);
  void forget(NotifyNotification* notification);

  Application& app_;
  std::string app_name_;
  std::mutex listeners_mutex_;
  std::vector<NotificationActionListener> listeners_;
  // Notifications on screen, kept alive so their actions still reach us. Main thread.
  std::map<NotifyNotification*, std::pair<GObjectPtr<NotifyNotification>, std::string>> shown_;
};

}  // namespace qv::platform::gtk
