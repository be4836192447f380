/*
 * Shows desktop notifications through libnotify and passes clicks on them to the registered
 * listeners. Each notification shown is kept in a map with its payload until it is closed, so that
 * an action can be matched to the payload it belongs to. The map is used on the main thread
 * without a lock, while the listener list has a mutex of its own.
 */
#include "platform/gtk/libnotify_notifier.h"

#include "platform/main_thread_call.h"

namespace qv::platform::gtk {
namespace {

constexpr char kDefaultAction[] = "default";

}  // namespace

LibnotifyNotifier::LibnotifyNotifier(Application& app, std::string app_name)
    : app_(app), app_name_(std::move(app_name)) {
  notify_init(app_name_.c_str());
}

LibnotifyNotifier::~LibnotifyNotifier() {
  // Handlers go first, since a notification referenced elsewhere could otherwise still signal to a
  // destroyed notifier. Our references are dropped before libnotify is shut down.
  for (auto& [notification, entry] : shown_) {
    g_signal_handlers_disconnect_by_data(notification, this);
  }
  shown_.clear();
  notify_uninit();
}

Result<void> LibnotifyNotifier::show(const NotificationRequest& request) {
  // libnotify is not thread-safe; its calls and signals belong to the main loop.
  return call_on_main_thread<void>(app_, [this, &request] { return show_on_main_thread(request); });
}

Result<void> LibnotifyNotifier::show_on_main_thread(const NotificationRequest& request) {
  // Many notification servers read the body as markup.
  GCharPtr body(g_markup_escape_text(request.body.c_str(), -1));
  GObjectPtr<NotifyNotification> notification(
      notify_notification_new(request.title.c_str(), body.get(), nullptr));
  notify_notification_add_action(
      // Servers that show the click action at all show it as opening the application.
      notification.get(), kDefaultAction, app_name_.c_str(),
      [](NotifyNotification* n, char* action, gpointer self) {
        static_cast<LibnotifyNotifier*>(self)->report(n, action);
      },
      this, nullptr);
  g_signal_connect(notification.get(), "closed",
                   G_CALLBACK(+[](NotifyNotification* n, gpointer self) {
                     static_cast<LibnotifyNotifier*>(self)->forget(n);
                   }),
                   this);
  GError* raw_error = nullptr;
  if (!notify_notification_show(notification.get(), &raw_error)) {
    GErrorPtr error(raw_error);
    // The notification never entered the map, so its handler is taken off here, before our
    // reference goes.
    g_signal_handlers_disconnect_by_data(notification.get(), this);
    return fail(error ? error->message : "the notification could not be shown");
  }
  // The key is read before the move: within one call the arguments have no fixed order, and a
  // moved-from pointer could give the wrong key.
  NotifyNotification* key = notification.get();
  shown_.emplace(key, std::make_pair(std::move(notification), request.payload));
  return {};
}

void LibnotifyNotifier::add_action_listener(NotificationActionListener listener) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.push_back(std::move(listener));
}

void LibnotifyNotifier::report(NotifyNotification* notification, const char* action) {
  const auto it = shown_.find(notification);
  if (it == shown_.end()) return;
  const NotificationAction reported{action != nullptr ? action : "", it->second.second};
  std::vector<NotificationActionListener> listeners;
  {
    // The listeners are called on a copy, outside the lock, so one of them may add another
    // listener without a deadlock. The new one first hears the next action.
    std::lock_guard lock(listeners_mutex_);
    listeners = listeners_;
  }
  for (const NotificationActionListener& listener : listeners) listener(reported);
}

// Runs on the "closed" signal. A notification that is not in the map is ignored, so a repeated
// call does no harm.
void LibnotifyNotifier::forget(NotifyNotification* notification) {
  const auto it = shown_.find(notification);
  if (it == shown_.end()) return;
  g_signal_handlers_disconnect_by_data(notification, this);
  // The signal's emitter still holds its own reference while we drop ours.
  shown_.erase(it);
}

}  // namespace qv::platform::gtk
