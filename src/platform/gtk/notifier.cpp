#include "platform/gtk/notifier.h"

#include <string_view>
#include <utility>
#include <vector>

#include "platform/notification_ids.h"

namespace qv::platform::gtk {
namespace {

constexpr char kServerName[] = "org.freedesktop.Notifications";
constexpr char kServerPath[] = "/org/freedesktop/Notifications";
constexpr char kServerInterface[] = "org.freedesktop.Notifications";
// The protocol's name for a click on the notification itself.
constexpr char kClickAction[] = "default";
constexpr gint32 kServerChoosesTimeout = -1;
constexpr gint kDefaultCallTimeout = -1;

std::string error_text(std::string_view what, GError* raw) {
  GErrorPtr error(raw);
  if (!error) return std::string(what);
  g_dbus_error_strip_remote_error(error.get());
  return std::string(what) + ": " + error->message;
}

// D-Bus strings cannot hold U+0000: it becomes U+FFFD rather than cutting the text short there.
std::string bus_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\0') {
      out += "\xEF\xBF\xBD";
    } else {
      out += c;
    }
  }
  return out;
}

bool is_utf8(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

GVariantPtr image_data(const RgbaImage& icon) {
  constexpr int kChannels = 4;
  const gsize size = icon.pixels.size();
  if (icon.width == 0 || icon.height == 0 ||
      size != static_cast<gsize>(icon.width) * icon.height * kChannels) {
    return nullptr;
  }
  GVariant* pixels =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.pixels.data(), size, sizeof(guint8));
  return own(g_variant_new(
      "(iiibii@ay)", static_cast<gint32>(icon.width), static_cast<gint32>(icon.height),
      static_cast<gint32>(icon.width * kChannels), TRUE, 8, kChannels, pixels));
}

bool has_capability(GVariant* reply, const char* capability) {
  GVariantPtr capabilities(g_variant_get_child_value(reply, 0));
  gsize count = 0;
  const gchar** names = g_variant_get_strv(capabilities.get(), &count);
  bool found = false;
  for (gsize i = 0; i < count && !found; ++i) found = g_str_equal(names[i], capability);
  g_free(names);
  return found;
}

}  // namespace

struct DbusNotifier::Shared {
  std::mutex mutex;
  NotificationIds ids;
  std::vector<NotificationActionListener> listeners;

  void on_action_invoked(guint32 system_id, const char* action) {
    NotificationAction reported;
    std::vector<NotificationActionListener> to_call;
    {
      std::lock_guard lock(mutex);
      // Servers tell every client of every action; only our own notifications are reported.
      const nlohmann::json* extra = ids.extra(system_id);
      if (extra == nullptr) return;
      reported = {g_str_equal(action, kClickAction) ? kTapAction : action, *extra};
      to_call = listeners;
    }
    for (const NotificationActionListener& listener : to_call) listener(reported);
  }

  void on_closed(guint32 system_id) {
    std::lock_guard lock(mutex);
    ids.closed(system_id);
  }

  void on_server_appeared() {
    std::lock_guard lock(mutex);
    server_seen = true;
  }

  // What a server gave out means nothing to the next one. The watch's first word, before any
  // server was seen, is no departure: a server started on demand by our own call may not have
  // appeared to it yet.
  void on_server_gone() {
    std::lock_guard lock(mutex);
    if (!server_seen) return;
    server_seen = false;
    ids = NotificationIds();
  }

  bool server_seen = false;
};

namespace {

using Shared = DbusNotifier::Shared;

// Each bus callback holds the shared state until the bus lets go of it, which may be after the
// facility has gone.
gpointer hold(const std::shared_ptr<Shared>& shared) {
  return new std::shared_ptr<Shared>(shared);
}

void release(gpointer held) {
  delete static_cast<std::shared_ptr<Shared>*>(held);
}

Shared& held(gpointer data) {
  return **static_cast<std::shared_ptr<Shared>*>(data);
}

void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
               GVariant* parameters, gpointer data) {
  // A listener's failure must not unwind through GLib.
  try {
    if (g_str_equal(signal, "ActionInvoked") &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const gchar* action = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &action);
      held(data).on_action_invoked(id, action);
    } else if (g_str_equal(signal, "NotificationClosed") &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 id = 0;
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      held(data).on_closed(id);
    }
  } catch (...) {
  }
}

void on_name_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  held(data).on_server_appeared();
}

void on_name_vanished(GDBusConnection*, const gchar*, gpointer data) {
  held(data).on_server_gone();
}

}  // namespace

DbusNotifier::DbusNotifier(std::string app_name, std::string desktop_entry,
                           const std::optional<RgbaImage>& icon)
    : app_name_(std::move(app_name)),
      desktop_entry_(std::move(desktop_entry)),
      icon_(icon ? image_data(*icon) : nullptr),
      shared_(std::make_shared<Shared>()) {}

DbusNotifier::~DbusNotifier() {
  std::lock_guard lock(show_mutex_);
  disconnect();
}

void DbusNotifier::add_action_listener(NotificationActionListener listener) {
  std::lock_guard lock(shared_->mutex);
  shared_->listeners.push_back(std::move(listener));
}

Result<GDBusConnection*> DbusNotifier::connection() {
  if (connection_ && !g_dbus_connection_is_closed(connection_.get())) return connection_.get();
  disconnect();
  {
    // A new connection may find another bus, or the same bus with another server.
    std::lock_guard lock(shared_->mutex);
    shared_->ids = NotificationIds();
    shared_->server_seen = false;
  }

  GError* raw_error = nullptr;
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  if (!address) return fail(error_text("there is no session bus", raw_error));
  GObjectPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw_error));
  if (!bus) return fail(error_text("cannot connect to the session bus", raw_error));

  // Signals are delivered to the main context of the connecting thread; in this application
  // that is the main loop's.
  action_subscription_ = g_dbus_connection_signal_subscribe(
      bus.get(), kServerName, kServerInterface, "ActionInvoked", kServerPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_signal, hold(shared_), release);
  closed_subscription_ = g_dbus_connection_signal_subscribe(
      bus.get(), kServerName, kServerInterface, "NotificationClosed", kServerPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_signal, hold(shared_), release);
  name_watch_ =
      g_bus_watch_name_on_connection(bus.get(), kServerName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     on_name_appeared, on_name_vanished, hold(shared_), release);
  connection_ = std::move(bus);
  return connection_.get();
}

void DbusNotifier::disconnect() {
  if (!connection_) return;
  g_bus_unwatch_name(name_watch_);
  g_dbus_connection_signal_unsubscribe(connection_.get(), action_subscription_);
  g_dbus_connection_signal_unsubscribe(connection_.get(), closed_subscription_);
  name_watch_ = action_subscription_ = closed_subscription_ = 0;
  g_dbus_connection_close(connection_.get(), nullptr, nullptr, nullptr);
  connection_.reset();
}

Result<void> DbusNotifier::show(const NotificationRequest& request) {
  const std::string title = bus_text(request.title);
  std::string body = bus_text(request.body);
  // GVariant takes nothing else; the shell's texts come from JSON and are UTF-8 already.
  if (!is_utf8(title) || !is_utf8(body)) return fail("the notification's text is not UTF-8");

  std::lock_guard show_lock(show_mutex_);
  Result<GDBusConnection*> bus = connection();
  if (!bus) return fail(std::move(bus.error()));

  // Asked every time: the server that answers now may not be the one that answered last.
  GError* raw_error = nullptr;
  GVariantPtr capabilities(g_dbus_connection_call_sync(
      *bus, kServerName, kServerPath, kServerInterface, "GetCapabilities", nullptr,
      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kDefaultCallTimeout, nullptr, &raw_error));
  if (!capabilities) {
    return fail(error_text("no notification server is available", raw_error));
  }

  if (has_capability(capabilities.get(), "body-markup")) {
    GCharPtr escaped(g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size())));
    body = escaped.get();
  }

  guint32 replaces = 0;
  {
    std::lock_guard lock(shared_->mutex);
    replaces = shared_->ids.replaces(request.identifier);
  }

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE_STRING_ARRAY);
  // Servers that show the click action at all show it as opening the application.
  g_variant_builder_add(&actions, "s", kClickAction);
  g_variant_builder_add(&actions, "s", app_name_.c_str());

  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(desktop_entry_.c_str()));
  g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  if (icon_) g_variant_builder_add(&hints, "{sv}", "image-data", icon_.get());

  GVariantPtr reply(g_dbus_connection_call_sync(
      *bus, kServerName, kServerPath, kServerInterface, "Notify",
      g_variant_new("(susss@as@a{sv}i)", app_name_.c_str(), replaces, "", title.c_str(),
                    body.c_str(), g_variant_builder_end(&actions), g_variant_builder_end(&hints),
                    kServerChoosesTimeout),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kDefaultCallTimeout, nullptr, &raw_error));
  if (!reply) return fail(error_text("the notification server did not show it", raw_error));

  guint32 system_id = 0;
  g_variant_get(reply.get(), "(u)", &system_id);
  std::lock_guard lock(shared_->mutex);
  shared_->ids.shown(system_id, request.identifier, request.extra);
  return {};
}

}  // namespace qv::platform::gtk
