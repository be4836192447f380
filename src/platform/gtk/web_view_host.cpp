#include "platform/gtk/web_view_host.h"

#include <memory>
#include <optional>

#include "base/url.h"
#include "platform/gtk/gtk_application.h"
#include "platform/gtk/initiator.h"
#include "platform/window.h"

namespace qv::platform::gtk {
namespace {

void add_document_start_script(WebKitUserContentManager* content, const std::string& source,
                               WebKitUserContentInjectedFrames frames) {
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

GObjectPtr<WebKitSettings> web_view_settings() {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  // Media may start without a user gesture, as in the shell's other engine.
  webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
  return settings;
}

std::optional<Url> parse(const char* uri) {
  if (uri == nullptr) return std::nullopt;
  return Url::parse(uri);
}

void run(const std::function<void()>& follow_up) {
  if (follow_up) follow_up();
}

}  // namespace

WebViewHost::WebViewHost(GtkShellApplication& app, Window& window, std::string label,
                         WebKitWebContext* context, WebViewDescription description)
    : app_(app),
      window_(window),
      label_(std::move(label)),
      start_url_(std::move(description.start_url)),
      navigation_hook_(std::move(description.navigation_hook)),
      new_window_hook_(std::move(description.new_window_hook)),
      page_load_hook_(std::move(description.page_load_hook)),
      download_hook_(std::move(description.download_hook)),
      content_(webkit_user_content_manager_new()) {
  for (const std::string& script : app.frame_scripts()) {
    add_document_start_script(content_.get(), script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  }
  for (const std::string& script : description.top_level_document_scripts) {
    add_document_start_script(content_.get(), script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  }
  const GObjectPtr<WebKitSettings> settings = web_view_settings();
  view_ = retain(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content_.get(), "settings",
                                              settings.get(), nullptr)));
  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(&on_decide_policy), this);
  g_signal_connect(view_.get(), "load-failed", G_CALLBACK(&on_load_failed), this);
  g_signal_connect(view_.get(), "load-failed-with-tls-errors",
                   G_CALLBACK(&on_load_failed_with_tls_errors), this);
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(&on_load_changed), this);
  g_signal_connect(view_.get(), "create", G_CALLBACK(&on_create), this);
}

WebViewHost::~WebViewHost() {
  g_signal_handlers_disconnect_by_data(view_.get(), this);
}

void WebViewHost::load_start_url() {
  webkit_web_view_load_uri(view_.get(), start_url_.c_str());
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
  if (!url) return false;
  NavigationResponse response = navigation_hook_(*url);
  if (response.verdict == NavigationVerdict::kProceed) return false;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  run(response.after_cancel);
  return true;
}

gboolean WebViewHost::on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error,
                                     gpointer self) {
  // This one follows a response the navigation hook has cancelled already.
  if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return FALSE;
  }
  return static_cast<WebViewHost*>(self)->decide_failed_top_level_load(uri);
}

gboolean WebViewHost::on_load_failed_with_tls_errors(WebKitWebView*, char* uri, GTlsCertificate*,
                                                     GTlsCertificateFlags, gpointer self) {
  return static_cast<WebViewHost*>(self)->decide_failed_top_level_load(uri);
}

bool WebViewHost::decide_failed_top_level_load(const char* uri) {
  if (!navigation_hook_) return false;
  const std::optional<Url> url = parse(uri);
  if (!url) return false;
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
  NewWindowResponse response = new_window_hook_(*url, initiator_of(request));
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
  if (!host.page_load_hook_) return;
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
  const std::optional<Url> url = parse(webkit_web_view_get_uri(view));
  if (!url) return;
  host.page_load_hook_(
      host.window_, *url,
      event == WEBKIT_LOAD_FINISHED ? PageLoadEvent::kFinished : PageLoadEvent::kStarted);
}

// window.open() comes straight here, without a new-window policy decision, so the hook is asked
// here too. A request that decision already allowed is asked again; that changes nothing, since
// allowing a pop-up has no side effect.
GtkWidget* WebViewHost::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                  gpointer self) {
  auto& host = *static_cast<WebViewHost*>(self);
  if (host.new_window_hook_) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const std::optional<Url> url = parse(webkit_uri_request_get_uri(request));
    if (!url) return nullptr;
    NewWindowResponse response = host.new_window_hook_(*url, initiator_of(request));
    if (response.verdict != NewWindowVerdict::kOpenPopup) {
      run(response.after_deny);
      return nullptr;
    }
  }
  return GTK_WIDGET(host.app_.open_popup(view));
}

}  // namespace qv::platform::gtk
