// One WebKit web view and every signal connection on it: page scripts, the document rules, the
// navigation, new-window, page-load and process-failure hooks carried out, pop-ups, script
// evaluation and loads.
//
// Telling top-level navigations from sub-frame ones: WebKitGTK asks "decide-policy" about the
// navigations of every frame and, up to 2.50 at least, its API does not say which frame a
// navigation targets (webkit_navigation_action_get_frame_name() only names a target given by
// the page, and is NULL for the main frame and for unnamed iframes alike; the request carries no
// fetch metadata there either). So the navigation hook is not asked there. Instead:
//  - The document rules become a content rule list, which the engine applies itself, frame by
//    frame, before a request is sent (redirects included): a top-level load the rules do not
//    admit is stopped with no request made, and reported by "load-failed" as blocked by a
//    content blocker. "load-failed" and its TLS variant report the main frame only, so the
//    navigation hook is asked there about the blocked URL (or, for a blocked redirect, about
//    its target) and its `after_cancel` runs; the engine's error page is suppressed.
//  - URLs the engine cannot show (mailto:, tel:, other applications' schemes) fail the same way
//    when no rules are set, and are put to the hook likewise. Loads that failed for any other
//    reason (cancelled or replaced by a later navigation, say) are the page's business and
//    reach no hook.
//  - The engine stops a refused load only once the navigation has started, and starting it has
//    already cut off the document's own loads and run its "beforeunload". So the top-level
//    document's links and forms are judged in the page first, by a script in the private
//    script world (web/platform/navigation_guard.js) that is handed the same content rule list:
//    one that would leave for a document the rules refuse is stopped there and its URL put to
//    the hook here, and the document that stays never hears of it. (Declining the navigation in
//    "decide-policy" would keep the document whole as well, but there the frame is unknown.)
//  - As a second line, the hook judges the response to the top-level document's main resource
//    (webkit_response_policy_decision_is_main_frame_main_resource(), after any redirects); a
//    refused response is ignored, so nothing of it is committed.
// Pop-ups are related to their opener and share its content rules: the engine gives a related
// view its opener's user content, whatever the view is created with.
//
// Command calls come as script messages from the IPC relay (web/platform/ipc_relay.js) in a
// private script world of every frame: that world reads the frame's origin, which page script
// cannot redefine there, and the handler's user content names the web view. A pop-up's messages
// arrive at its opener's user content too, and the engine does not say which page sent one; so
// while this web view has a pop-up, a message is answered with nothing and the page makes the
// call as a request to the IPC scheme, which the engine ties to the web view that sent it.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/profile_context.h"
#include "platform/web_view.h"
#include "platform/window_actions.h"

namespace qv::platform {
class Window;
}

namespace qv::platform::gtk {

class GtkToolkitDelegate;

class WebViewHost final : public WebView {
 public:
  WebViewHost(GtkToolkitDelegate& app, Window& window, std::string label, ProfileContext& profile,
              WebViewDescription description);
  ~WebViewHost() override;
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  std::string_view label() const override { return label_; }
  void evaluate_script(std::string script, std::function<void(Result<void>)> done) override;
  std::optional<std::string> current_url() const override;
  Result<void> load_url(std::string_view url) override;

  WebKitWebView* get() const { return view_.get(); }
  // The host of a window's web view; null for any other view (a pop-up's).
  static const WebViewHost* of(WebKitWebView* web_view);
  // Asked about every download the web view starts (see downloads.h); an empty one cancels them.
  const DownloadHook& download_hook() const { return download_hook_; }
  // Loads the start URL, once the document rules are in force.
  void load_start_url();
  // The Link header of the start document's response: the preconnect hint for the origins to
  // connect to; empty for any other `uri`.
  std::string start_document_link(std::string_view uri) const {
    return uri == start_url_ ? start_document_link_ : std::string();
  }
  // The window is going: from now on the web view is being torn down and is asked nothing.
  void detach() { detached_ = true; }
  // One of the window's actions (window_actions.h), asked for by a key or button the page left
  // alone.
  void perform(WindowAction action);
  // Who carries out the find actions: the window, whose bar it is. Without one they do nothing.
  void set_find_handler(std::function<void(WindowAction)> handler) {
    find_handler_ = std::move(handler);
  }

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, char* uri,
                                 GError* error, gpointer self);
  static gboolean on_load_failed_with_tls_errors(WebKitWebView* view, char* uri,
                                                 GTlsCertificate* certificate,
                                                 GTlsCertificateFlags errors, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static gboolean on_ipc_message(WebKitUserContentManager* content, JSCValue* message,
                                 WebKitScriptMessageReply* reply, gpointer self);

  static void on_zoom_changed(WebKitWebView* view, GParamSpec* property, gpointer self);
  static gboolean on_key_left_alone(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean on_button(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                  WebKitHitTestResult* hit, gpointer self);
  static gboolean on_window_action_message(WebKitUserContentManager* content, JSCValue* message,
                                           WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_new_window_link(WebKitUserContentManager* content, JSCValue* message,
                                     WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_refused_navigation(WebKitUserContentManager* content, JSCValue* message,
                                        WebKitScriptMessageReply* reply, gpointer self);

  void apply_document_rules(const std::string& rule_list, ProfileContext& profile);
  bool decide_top_level_response(WebKitResponsePolicyDecision* decision);
  void note_redirect(WebKitNavigationPolicyDecision* decision);
  bool refused_by_hook(const char* uri);
  // Asks the navigation hook about a top-level load that did not happen; true when the hook
  // cancelled it (its follow-up has run then).
  bool decide_failed_top_level_load(const char* uri);
  // The URL a load blocked by the document rules was refused for: `uri` itself, or the target
  // of the one redirect the rules stopped during that load; nothing when that is unclear.
  std::optional<std::string> blocked_target(const char* uri);
  bool decide_new_window(WebKitNavigationPolicyDecision* decision);
  // The document that asked for a new window: the engine's Referer, else the frame whose
  // new-window link said it asks for exactly this URL, just before.
  Initiator new_window_initiator(WebKitURIRequest* request);

  GtkToolkitDelegate& app_;
  Window& window_;
  std::string label_;
  ProfileContext& profile_;
  std::string start_url_;
  std::string start_document_link_;
  NavigationHook navigation_hook_;
  NewWindowHook new_window_hook_;
  PageLoadHook page_load_hook_;
  DownloadHook download_hook_;
  WebProcessFailureHook web_process_failure_hook_;
  std::function<void(WindowAction)> find_handler_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitWebView> view_;
  // The window's zoom, kept in the profile folder across starts; no file for a window whose
  // label cannot name one.
  std::filesystem::path zoom_file_;
  std::optional<KeptZoom> kept_zoom_;
  bool detached_ = false;
  // Until the document rules are in force nothing loads; the start URL waits for them.
  bool rules_pending_ = false;
  bool start_requested_ = false;
  // Between the start of a top-level load and its commit or failure: redirect targets the
  // navigation hook refuses, of any frame (the engine does not say which frame redirects).
  bool top_level_loading_ = false;
  std::vector<std::string> refused_redirects_;
  // The last new-window link a frame said it asks for, until the next new-window request.
  struct NewWindowLink {
    std::string url;
    std::string origin;
  };
  std::optional<NewWindowLink> new_window_link_;
  // Lets engine callbacks that outlive the host find out.
  std::shared_ptr<WebViewHost*> self_;
};

}  // namespace qv::platform::gtk
