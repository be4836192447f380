#include "platform/gtk/web_view_host.h"

#include <cstdio>
#include <memory>
#include <span>
#include <optional>
#include <utility>
#include <vector>

#include "base/environment.h"
#include "base/url.h"
#include "platform/content_rule_list.h"
#include "platform/gtk/content_filter.h"
#include "platform/gtk/downloads.h"
#include "platform/gtk/toolkit_delegate.h"
#include "platform/gtk/initiator.h"
#include "platform/gtk/private_file.h"
#include "platform/gtk/rendering_mode.h"
#include "platform/gtk/window_keys.h"
#include "platform/local_content.h"
#include "platform/preconnect.h"
#include "platform/window.h"

namespace qv::platform::gtk {
namespace {

// The engine's code, in its policy error domain, for a load that a content rule list stopped
// before its request was sent ("The URL was blocked by a content blocker"); WebKitGTK 2.50's
// public enumeration does not name it.
constexpr int kBlockedByContentRules = 104;

// A zoom record is a short number; anything longer is not one.
constexpr std::size_t kMaxZoomRecordBytes = 64;

void add_document_start_script(WebKitUserContentManager* content, const std::string& source,
                               WebKitUserContentInjectedFrames frames) {
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

ContextMenuItem context_menu_item(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return ContextMenuItem::kSeparator;
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return ContextMenuItem::kCut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return ContextMenuItem::kCopy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return ContextMenuItem::kPaste;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      return ContextMenuItem::kPasteAsPlainText;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return ContextMenuItem::kDelete;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return ContextMenuItem::kSelectAll;
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      return ContextMenuItem::kEmoji;
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return ContextMenuItem::kSpelling;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return ContextMenuItem::kCopyLink;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
      return ContextMenuItem::kCopyImage;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
      return ContextMenuItem::kCopyImageAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
      return ContextMenuItem::kCopyMediaAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      return ContextMenuItem::kSaveLink;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
      return ContextMenuItem::kSaveImage;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
      return ContextMenuItem::kSaveMedia;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      return ContextMenuItem::kGoBack;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      return ContextMenuItem::kGoForward;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return ContextMenuItem::kReload;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      return ContextMenuItem::kStop;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return ContextMenuItem::kInspect;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      return ContextMenuItem::kOpenLink;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      return ContextMenuItem::kOpenInNewWindow;
    default:
      return ContextMenuItem::kOther;
  }
}

bool is_save(ContextMenuItem item) {
  return item == ContextMenuItem::kSaveLink || item == ContextMenuItem::kSaveImage ||
         item == ContextMenuItem::kSaveMedia;
}

struct MenuSave {
  GWeakRef view;
  Url url;
  Initiator document;
};

// Connected before the engine connects its own handler (it does when it shows the menu, after
// the "context-menu" signal), so that the download is expected before the engine starts it.
void expect_download_when_chosen(WebKitWebView* view, WebKitContextMenuItem* item, const Url& url,
                                 const Initiator& document) {
  GAction* action = webkit_context_menu_item_get_gaction(item);
  if (action == nullptr) return;
  auto* save = new MenuSave{{}, url, document};
  g_weak_ref_init(&save->view, view);
  g_signal_connect_data(
      action, "activate", G_CALLBACK(+[](GAction*, GVariant*, gpointer data) {
        auto& chosen = *static_cast<MenuSave*>(data);
        if (GObjectPtr<GObject> shown{static_cast<GObject*>(g_weak_ref_get(&chosen.view))}) {
          expect_menu_download(WEBKIT_WEB_VIEW(shown.get()), chosen.url, chosen.document);
        }
      }),
      save,
      +[](gpointer data, GClosure*) {
        auto* chosen = static_cast<MenuSave*>(data);
        g_weak_ref_clear(&chosen->view);
        delete chosen;
      },
      static_cast<GConnectFlags>(0));
}

GObjectPtr<WebKitSettings> web_view_settings(Rendering rendering) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  // Media may start without a user gesture, as in the shell's other engine.
  webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
  apply_rendering_mode(settings.get(), rendering);
  // The inspector (and the menu's "Inspect Element") only for whoever diagnoses a page: off
  // unless switched on, as on the other engine.
  const Result<std::optional<std::string>> devtools = environment_variable(kDeveloperToolsVariable);
  webkit_settings_set_enable_developer_extras(
      settings.get(), devtools && developer_tools_wanted(*devtools) ? TRUE : FALSE);
  return settings;
}

std::optional<Url> parse(const char* uri) {
  if (uri == nullptr) return std::nullopt;
  return Url::parse(uri);
}

void run(const std::function<void()>& follow_up) {
  if (follow_up) follow_up();
}

// A string property of a script message, nothing when it is missing or not a string.
std::optional<std::string> string_property(JSCValue* message, const char* name) {
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(message, name));
  if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
  char* text = jsc_value_to_string(value.get());
  std::string result = text != nullptr ? text : "";
  g_free(text);
  return result;
}

void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, const IpcResponse& response) {
  GObjectPtr<JSCValue> answer(jsc_value_new_object(context, nullptr, nullptr));
  GObjectPtr<JSCValue> status(jsc_value_new_number(context, response.status));
  // A platform's failure text need not be UTF-8; the page gets it readable all the same.
  char* valid = g_utf8_make_valid(response.body.data(), static_cast<gssize>(response.body.size()));
  GObjectPtr<JSCValue> body(jsc_value_new_string(context, valid));
  g_free(valid);
  jsc_value_object_set_property(answer.get(), "status", status.get());
  jsc_value_object_set_property(answer.get(), "body", body.get());
  webkit_script_message_reply_return_value(reply, answer.get());
}

constexpr char kHostKey[] = "quorvane-web-view-host";

// A document-start script of the platform's own in the private script world `kIpcWorld` (where
// page script cannot reach it), and the handler its messages with a reply go to: `on_message`,
// called with `self`.
void add_private_world_script(WebKitUserContentManager* content, const std::string& source,
                              WebKitUserContentInjectedFrames frames, std::string_view handler,
                              GCallback on_message, gpointer self) {
  WebKitUserScript* script = webkit_user_script_new_for_world(
      source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kIpcWorld.data(),
      nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  const std::string signal = "script-message-with-reply-received::" + std::string(handler);
  g_signal_connect(content, signal.c_str(), on_message, self);
  const std::string name(handler);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, name.c_str(),
                                                                         kIpcWorld.data());
}

}  // namespace

const WebViewHost* WebViewHost::of(WebKitWebView* web_view) {
  return static_cast<const WebViewHost*>(g_object_get_data(G_OBJECT(web_view), kHostKey));
}

WebViewHost::WebViewHost(GtkToolkitDelegate& app, Window& window, std::string label,
                         ProfileContext& profile, WebViewDescription description)
    : app_(app),
      window_(window),
      label_(std::move(label)),
      profile_(profile),
      start_url_(std::move(description.start_url)),
      start_document_link_(preconnect_link(description.origins_to_connect)),
      navigation_hook_(std::move(description.navigation_hook)),
      new_window_hook_(std::move(description.new_window_hook)),
      page_load_hook_(std::move(description.page_load_hook)),
      download_hook_(std::move(description.download_hook)),
      web_process_failure_hook_(std::move(description.web_process_failure_hook)),
      content_(webkit_user_content_manager_new()),
      self_(std::make_shared<WebViewHost*>(this)) {
  // The relay comes first, so that it is in place wherever the entry point is.
  add_private_world_script(content_.get(), app.ipc_relay_script(),
                           WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, kIpcHandler,
                           G_CALLBACK(&on_ipc_message), this);
  if (new_window_hook_) {
    add_private_world_script(content_.get(), app.new_window_links_script(),
                             WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, kNewWindowLinkHandler,
                             G_CALLBACK(&on_new_window_link), this);
  }
  add_private_world_script(content_.get(), app.window_keys_script(),
                           WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, kWindowActionHandler,
                           G_CALLBACK(&on_window_action_message), this);
  for (const std::string& script : app.core().frame_scripts()) {
    add_document_start_script(content_.get(), script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  }
  for (const std::string& script : description.top_level_document_scripts) {
    add_document_start_script(content_.get(), script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  }
  if (description.document_rules) {
    const std::string rule_list = content_rule_list(*description.document_rules);
    // The same list the engine enforces, so that the page stops early exactly what the engine
    // would stop late.
    add_private_world_script(content_.get(), app.navigation_guard_script() + "(" + rule_list + ");",
                             WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, kNavigationHandler,
                             G_CALLBACK(&on_refused_navigation), this);
    apply_document_rules(rule_list, profile);
  }
  const GObjectPtr<WebKitSettings> settings =
      web_view_settings(app.config().rendering.value_or(Rendering::kComposited));
  view_ = retain(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", profile.get(),
                                              "user-content-manager", content_.get(), "settings",
                                              settings.get(), nullptr)));
  g_object_set_data(G_OBJECT(view_.get()), kHostKey, this);
  set_caller_labels(view_.get(), std::string(window_.label()), label_);
  if (const std::optional<std::string> name = zoom_record_file_name(label_)) {
    zoom_file_ = description.data_directory / *name;
    kept_zoom_.emplace(read_small_file(zoom_file_, kMaxZoomRecordBytes));
    // Before the first page, which then lays out at the kept size at once.
    webkit_web_view_set_zoom_level(view_.get(), kept_zoom_->level());
    g_signal_connect(view_.get(), "notify::zoom-level", G_CALLBACK(&on_zoom_changed), this);
  }
  for (const std::string& host : description.hosts_to_look_up) {
    webkit_web_context_prefetch_dns(profile.get(), host.c_str());
  }
  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(&on_decide_policy), this);
  g_signal_connect(view_.get(), "load-failed", G_CALLBACK(&on_load_failed), this);
  g_signal_connect(view_.get(), "load-failed-with-tls-errors",
                   G_CALLBACK(&on_load_failed_with_tls_errors), this);
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(&on_load_changed), this);
  g_signal_connect(view_.get(), "create", G_CALLBACK(&on_create), this);
  g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(&on_web_process_terminated),
                   this);
  // After the engine's own handler: it takes every key to the page first and hands back, as a
  // second delivery, only those the page left alone.
  g_signal_connect_after(view_.get(), "key-press-event", G_CALLBACK(&on_key_left_alone), this);
  g_signal_connect(view_.get(), "button-press-event", G_CALLBACK(&on_button), this);
  g_signal_connect(view_.get(), "button-release-event", G_CALLBACK(&on_button), this);
  g_signal_connect(view_.get(), "context-menu", G_CALLBACK(&on_context_menu), this);
}

WebViewHost::~WebViewHost() {
  g_object_set_data(G_OBJECT(view_.get()), kHostKey, nullptr);
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  g_signal_handlers_disconnect_by_data(content_.get(), this);
}

// A call from the relay in the private script world of one of this web view's frames: the
// origin is what that world read, which page script cannot change.
gboolean WebViewHost::on_ipc_message(WebKitUserContentManager*, JSCValue* message,
                                     WebKitScriptMessageReply* reply, gpointer self) {
  auto& host = *static_cast<WebViewHost*>(self);
  JSCContext* context = jsc_value_get_context(message);
  if (host.detached_) {
    // Going: the request path answers for a web view the application no longer knows.
    GObjectPtr<JSCValue> none(jsc_value_new_null(context));
    webkit_script_message_reply_return_value(reply, none.get());
    return TRUE;
  }
  const bool is_call = jsc_value_is_object(message);
  const std::optional<std::string> command =
      is_call ? string_property(message, "cmd") : std::nullopt;
  const std::optional<std::string> origin =
      is_call ? string_property(message, "origin") : std::nullopt;
  std::optional<std::string> args = is_call ? string_property(message, "args") : std::nullopt;
  if (!command || !origin) {
    reply_with(reply, context, {400, {}, "the call is not one of the entry point's", {}});
    return TRUE;
  }
  if (command->empty()) {
    reply_with(reply, context, {404, {}, "no command named in the request", {}});
    return TRUE;
  }
  IpcRequest request;
  request.method = "POST";
  request.origin = *origin;
  request.read_body = [&args]() -> std::optional<std::string> {
    if (!args || args->size() > kMaxCallArgumentsBytes) return std::nullopt;
    return std::move(*args);
  };
  // A message may have come from another web view (see the header): then the page makes the
  // call again as a request, which names its web view.
  if (!host.app_.names_message_sender(host.view_.get())) {
    GObjectPtr<JSCValue> none(jsc_value_new_null(context));
    webkit_script_message_reply_return_value(reply, none.get());
    return TRUE;
  }
  identify_caller(request, host.view_.get());
  reply_with(reply, context, host.app_.core().call_command(*command, request));
  return TRUE;
}

// A link or form of the top-level document that the document rules refuse, stopped in the page
// before the engine started the navigation: the hook decides as for a load the engine stopped.
// The answer is whether the hook took it; if not, the page leaves the load to the engine.
gboolean WebViewHost::on_refused_navigation(WebKitUserContentManager*, JSCValue* message,
                                            WebKitScriptMessageReply* reply, gpointer self) {
  auto& host = *static_cast<WebViewHost*>(self);
  JSCContext* context = jsc_value_get_context(message);
  bool taken = false;
  if (!host.detached_ && host.app_.names_message_sender(host.view_.get()) &&
      jsc_value_is_object(message)) {
    if (const std::optional<std::string> url = string_property(message, "url")) {
      taken = host.decide_failed_top_level_load(url->c_str());
    }
  }
  GObjectPtr<JSCValue> answer(jsc_value_new_boolean(context, taken));
  webkit_script_message_reply_return_value(reply, answer.get());
  return TRUE;
}

// A frame's new-window link, just before the engine asks for the window: kept for that one
// request, which carries no Referer when the link asked for none.
gboolean WebViewHost::on_new_window_link(WebKitUserContentManager*, JSCValue* message,
                                         WebKitScriptMessageReply* reply, gpointer self) {
  auto& host = *static_cast<WebViewHost*>(self);
  host.new_window_link_.reset();
  if (!host.detached_ && host.app_.names_message_sender(host.view_.get()) &&
      jsc_value_is_object(message)) {
    std::optional<std::string> url = string_property(message, "url");
    std::optional<std::string> origin = string_property(message, "origin");
    if (url && origin) host.new_window_link_ = NewWindowLink{std::move(*url), std::move(*origin)};
  }
  GObjectPtr<JSCValue> none(jsc_value_new_null(jsc_value_get_context(message)));
  webkit_script_message_reply_return_value(reply, none.get());
  return TRUE;
}

// Whatever changed it (the window's keys, the wheel, the engine): the level the window comes
// back at.
void WebViewHost::on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto& host = *static_cast<WebViewHost*>(self);
  const std::optional<std::string> record =
      host.kept_zoom_->change_to(webkit_web_view_get_zoom_level(view));
  if (!record) return;
  const Result<void> written = replace_private_file(
      host.zoom_file_,
      std::span(reinterpret_cast<const unsigned char*>(record->data()), record->size()));
  // Only the next start is the poorer for it: the window zooms on as asked.
  if (!written) {
    const std::string line = "quorvane-native: the zoom is not kept: " + written.error() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

gboolean WebViewHost::on_key_left_alone(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto& host = *static_cast<WebViewHost*>(self);
  const KeyPress press = key_press_of(event);
  // The engine never hands back arrow keys; Alt+Left and Alt+Right come from the page's own
  // world (window_keys.js), and would be done twice if an engine one day did.
  if (press.key == Key::kLeft || press.key == Key::kRight) return FALSE;
  const std::optional<WindowAction> action = window_action_for_key(press);
  if (!action || host.detached_) return FALSE;
  host.perform(*action);
  return TRUE;
}

// The engine gives pages the thumb buttons as presses of the primary button (DOM button 0), so a
// page cannot tell them from a click, let alone keep them: they go back and forward at once, and
// the page hears nothing of them.
gboolean WebViewHost::on_button(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto& host = *static_cast<WebViewHost*>(self);
  const std::optional<MouseButton> button = mouse_button_of(event);
  if (!button) return FALSE;
  if (event->type == GDK_BUTTON_PRESS && !host.detached_) {
    host.perform(window_action_for_button(*button));
  }
  return TRUE;
}

// Alt+Left, Alt+Right or Ctrl and the wheel, which a frame's page left alone.
gboolean WebViewHost::on_window_action_message(WebKitUserContentManager*, JSCValue* message,
                                               WebKitScriptMessageReply* reply, gpointer self) {
  auto& host = *static_cast<WebViewHost*>(self);
  if (!host.detached_ && host.app_.names_message_sender(host.view_.get()) &&
      jsc_value_is_string(message)) {
    char* raw = jsc_value_to_string(message);
    const std::string name = raw != nullptr ? raw : "";
    g_free(raw);
    if (name == "back") host.perform(WindowAction::kGoBack);
    if (name == "forward") host.perform(WindowAction::kGoForward);
    if (name == "zoom-in") host.perform(WindowAction::kZoomIn);
    if (name == "zoom-out") host.perform(WindowAction::kZoomOut);
  }
  GObjectPtr<JSCValue> none(jsc_value_new_null(jsc_value_get_context(message)));
  webkit_script_message_reply_return_value(reply, none.get());
  return TRUE;
}

void WebViewHost::perform(WindowAction action) {
  WebKitWebView* view = view_.get();
  switch (action) {
    case WindowAction::kReload:
      webkit_web_view_reload(view);
      break;
    case WindowAction::kReloadBypassingCache:
      webkit_web_view_reload_bypass_cache(view);
      break;
    case WindowAction::kZoomIn:
    case WindowAction::kZoomOut:
    case WindowAction::kZoomReset:
      webkit_web_view_set_zoom_level(
          view, zoom_level_after(action, webkit_web_view_get_zoom_level(view)));
      break;
    case WindowAction::kPrint: {
      // The engine's own dialog, as window.print() brings (the engine's default for its print
      // signal): the user picks the printer or a file, and the page is printed as it is laid out.
      GObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(view));
      GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
      webkit_print_operation_run_dialog(
          operation.get(), gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
      break;
    }
    case WindowAction::kFind:
    case WindowAction::kFindNext:
    case WindowAction::kFindPrevious:
      if (find_handler_) find_handler_(action);
      break;
    case WindowAction::kGoBack:
    case WindowAction::kGoForward: {
      const bool back = action == WindowAction::kGoBack;
      WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view);
      WebKitBackForwardListItem* item = back ? webkit_back_forward_list_get_back_item(list)
                                             : webkit_back_forward_list_get_forward_item(list);
      const std::optional<Url> target =
          item != nullptr ? parse(webkit_back_forward_list_item_get_uri(item)) : std::nullopt;
      if (!target || !may_step_history_to(*target)) break;
      webkit_web_view_go_to_back_forward_list_item(view, item);
      break;
    }
  }
}

Initiator WebViewHost::new_window_initiator(WebKitURIRequest* request) {
  const std::optional<NewWindowLink> link = std::exchange(new_window_link_, std::nullopt);
  Initiator initiator = initiator_of(request);
  if (initiator || !link) return initiator;
  const char* uri = webkit_uri_request_get_uri(request);
  // An opaque origin ("null") parses as nothing: a stranger.
  if (uri != nullptr && link->url == uri) return Url::parse(link->origin);
  return std::nullopt;
}

void WebViewHost::apply_document_rules(const std::string& rule_list, ProfileContext& profile) {
  rules_pending_ = true;
  load_content_filter(
      profile.filter_store(), rule_list,
      [alive = std::weak_ptr<WebViewHost*>(self_)](Result<ContentFilterPtr> filter) {
        const std::shared_ptr<WebViewHost*> host = alive.lock();
        if (!host) return;
        WebViewHost& self = **host;
        if (!filter) {
          // Without its rules the web view would let refused requests leave: it loads nothing.
          self.app_.core().fail_running("the web view's document rules cannot be put in force: " +
                                        filter.error());
          return;
        }
        webkit_user_content_manager_add_filter(self.content_.get(), filter->get());
        self.rules_pending_ = false;
        if (self.start_requested_) self.load_start_url();
      });
}

void WebViewHost::load_start_url() {
  start_requested_ = true;
  if (rules_pending_ || detached_) return;
  webkit_web_view_load_uri(view_.get(), start_url_.c_str());
}

std::optional<std::string> WebViewHost::current_url() const {
  if (detached_) return std::nullopt;
  const char* uri = webkit_web_view_get_uri(view_.get());
  if (uri == nullptr || *uri == '\0') return std::nullopt;
  return std::string(uri);
}

Result<void> WebViewHost::load_url(std::string_view url) {
  if (detached_) return fail("window `" + label_ + "` is closed");
  if (rules_pending_) return fail("window `" + label_ + "` has not started yet");
  webkit_web_view_load_uri(view_.get(), std::string(url).c_str());
  return {};
}

void WebViewHost::evaluate_script(std::string script, std::function<void(Result<void>)> done) {
  if (detached_) {
    if (done) done(fail("window `" + label_ + "` is closed"));
    return;
  }
  auto callback = std::make_unique<std::function<void(Result<void>)>>(std::move(done));
  webkit_web_view_evaluate_javascript(
      view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::function<void(Result<void>)>> reply(
            static_cast<std::function<void(Result<void>)>*>(data));
        GError* raw_error = nullptr;
        GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(
            WEBKIT_WEB_VIEW(source), result, &raw_error));
        const GErrorPtr error(raw_error);
        if (!*reply) return;
        if (error) {
          (*reply)(fail(error->message));
        } else {
          (*reply)({});
        }
      },
      callback.release());
}

gboolean WebViewHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self) {
  auto& host = *static_cast<WebViewHost*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return host.decide_top_level_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return host.decide_new_window(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      // The target frame is unknown here; see the header for where the hook is asked instead.
      host.note_redirect(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      break;
  }
  return FALSE;
}

bool WebViewHost::decide_top_level_response(WebKitResponsePolicyDecision* decision) {
  if (!navigation_hook_ || !webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
    return false;
  }
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
  const std::optional<Url> url = parse(webkit_uri_request_get_uri(request));
  // A URL the shell cannot read is one it cannot judge: refused, and nothing else happens.
  NavigationResponse response =
      url ? navigation_hook_(*url) : NavigationResponse{NavigationVerdict::kCancel, {}};
  if (response.verdict == NavigationVerdict::kProceed) return false;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  run(response.after_cancel);
  return true;
}

// A blocked redirect is reported as a failure of the URL that redirected, which the rules
// admitted; its target is known only from the redirect's own navigation decision, which does
// not name its frame. Targets refused during a top-level load are kept, so that a blocked load
// can be matched to the one redirect that explains it.
void WebViewHost::note_redirect(WebKitNavigationPolicyDecision* decision) {
  if (!top_level_loading_ || !navigation_hook_) return;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(decision);
  if (!webkit_navigation_action_is_redirect(action)) return;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr || !refused_by_hook(uri)) return;
  // Two are as unclear as more.
  if (refused_redirects_.size() < 2) refused_redirects_.emplace_back(uri);
}

bool WebViewHost::refused_by_hook(const char* uri) {
  const std::optional<Url> url = parse(uri);
  return !url || navigation_hook_(*url).verdict == NavigationVerdict::kCancel;
}

std::optional<std::string> WebViewHost::blocked_target(const char* uri) {
  if (uri == nullptr || !navigation_hook_) return std::nullopt;
  if (refused_by_hook(uri)) return std::string(uri);
  // Another frame's refused redirect during the same load would make the choice a guess, and a
  // frame could then pick what the system handler opens: with more than one, none is taken.
  if (refused_redirects_.size() == 1) return refused_redirects_.front();
  return std::nullopt;
}

gboolean WebViewHost::on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error,
                                     gpointer self) {
  auto& host = *static_cast<WebViewHost*>(self);
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, kBlockedByContentRules)) {
    if (const std::optional<std::string> target = host.blocked_target(uri)) {
      host.decide_failed_top_level_load(target->c_str());
    }
    // Nothing of a blocked load is shown, not even the engine's error page.
    return TRUE;
  }
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI)) {
    return host.decide_failed_top_level_load(uri);
  }
  // Cancelled, replaced by a later navigation, interrupted by a refused response, or failed on
  // the network: nothing for the hook, which would otherwise act on a load the page gave up.
  return FALSE;
}

gboolean WebViewHost::on_load_failed_with_tls_errors(WebKitWebView*, char* uri, GTlsCertificate*,
                                                     GTlsCertificateFlags, gpointer self) {
  return static_cast<WebViewHost*>(self)->decide_failed_top_level_load(uri);
}

bool WebViewHost::decide_failed_top_level_load(const char* uri) {
  if (!navigation_hook_) return false;
  const std::optional<Url> url = parse(uri);
  // Unreadable: refused, and nothing else happens.
  if (!url) return true;
  NavigationResponse response = navigation_hook_(*url);
  if (response.verdict == NavigationVerdict::kProceed) return false;
  // Cancelled: the page stays as it was, without the engine's error page.
  run(response.after_cancel);
  return true;
}

bool WebViewHost::decide_new_window(WebKitNavigationPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(decision);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::optional<Url> url = parse(webkit_uri_request_get_uri(request));
  // Without a hook the engine's own pop-up opens; an unreadable URL opens nothing.
  if (!new_window_hook_) return false;
  if (!url) {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return true;
  }
  NewWindowResponse response = new_window_hook_(*url, new_window_initiator(request));
  if (response.verdict == NewWindowVerdict::kOpenPopup) {
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    return true;
  }
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  run(response.after_deny);
  return true;
}

void WebViewHost::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto& host = *static_cast<WebViewHost*>(self);
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED ||
      event == WEBKIT_LOAD_FINISHED) {
    host.top_level_loading_ = event == WEBKIT_LOAD_STARTED;
    host.refused_redirects_.clear();
  }
  if (event == WEBKIT_LOAD_FINISHED) {
    const std::optional<Url> shown = parse(webkit_web_view_get_uri(view));
    if (shown && !is_local_content_origin(*shown)) host.profile_.page_shown();
  }
  if (!host.page_load_hook_) return;
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
  const std::optional<Url> url = parse(webkit_web_view_get_uri(view));
  if (!url) return;
  host.page_load_hook_(
      host.window_, *url,
      event == WEBKIT_LOAD_FINISHED ? PageLoadEvent::kFinished : PageLoadEvent::kStarted);
}

// The engine tells a process it was asked to end apart from one that died, but not a crash from
// a kill: both come as "crashed".
void WebViewHost::on_web_process_terminated(WebKitWebView*,
                                            WebKitWebProcessTerminationReason reason,
                                            gpointer self) {
  auto& host = *static_cast<WebViewHost*>(self);
  // The engine is done with the old process here, so a load from the hook starts a new one.
  if (host.detached_ || !host.web_process_failure_hook_) return;
  WebProcessFailure failure = WebProcessFailure::kCrashed;
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      break;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      failure = WebProcessFailure::kOutOfMemory;
      break;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      failure = WebProcessFailure::kEndedOnRequest;
      break;
  }
  host.web_process_failure_hook_(host.window_, failure);
}

// window.open() comes straight here, without a new-window policy decision, so the hook is asked
// here too. A request that decision already allowed is asked again; that changes nothing, since
// allowing a pop-up has no side effect.
// The engine builds the menu for what was clicked; the window keeps of it what the shared rule
// keeps, so that both engines offer the same.
gboolean WebViewHost::on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                                      WebKitHitTestResult* hit, gpointer self) {
  auto& host = *static_cast<WebViewHost*>(self);
  ContextMenuRules rules;
  const Result<std::optional<std::string>> devtools = environment_variable(kDeveloperToolsVariable);
  rules.developer_tools = devtools && developer_tools_wanted(*devtools);
  const char* target =
      webkit_hit_test_result_context_is_link(hit)    ? webkit_hit_test_result_get_link_uri(hit)
      : webkit_hit_test_result_context_is_image(hit) ? webkit_hit_test_result_get_image_uri(hit)
      : webkit_hit_test_result_context_is_media(hit) ? webkit_hit_test_result_get_media_uri(hit)
                                                     : nullptr;
  const std::optional<Url> url = parse(target);
  const Initiator document = parse(webkit_web_view_get_uri(view));
  if (url && host.download_hook_) {
    rules.may_save = host.download_hook_(*url, document).verdict == DownloadVerdict::kSave;
  }
  std::vector<WebKitContextMenuItem*> items;
  for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(item->data));
  }
  std::vector<ContextMenuItem> kinds;
  kinds.reserve(items.size());
  for (WebKitContextMenuItem* item : items) kinds.push_back(context_menu_item(item));
  const std::vector<bool> kept = context_menu_items_kept(kinds, rules);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!kept[i]) {
      webkit_context_menu_remove(menu, items[i]);
    } else if (is_save(kinds[i])) {
      expect_download_when_chosen(view, items[i], *url, document);
    }
  }
  // Nothing left: no menu rather than an empty one.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

GtkWidget* WebViewHost::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                  gpointer self) {
  auto& host = *static_cast<WebViewHost*>(self);
  if (host.new_window_hook_) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const std::optional<Url> url = parse(webkit_uri_request_get_uri(request));
    if (!url) return nullptr;
    NewWindowResponse response = host.new_window_hook_(*url, host.new_window_initiator(request));
    if (response.verdict != NewWindowVerdict::kOpenPopup) {
      run(response.after_deny);
      return nullptr;
    }
  }
  return GTK_WIDGET(host.app_.open_popup(view));
}

}  // namespace qv::platform::gtk
