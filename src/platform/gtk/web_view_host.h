// One WebKit web view and every signal connection on it: page scripts, the navigation,
// new-window and page-load hooks carried out, pop-ups, script evaluation.
//
// Telling top-level navigations from sub-frame ones: WebKitGTK asks "decide-policy" about the
// navigations of every frame and, up to 2.50 at least, its API does not say which frame a
// navigation targets (webkit_navigation_action_get_frame_name() only names a target given by
// the page, and is NULL for the main frame and for unnamed iframes alike; nothing else in the
// navigation action or its request differs). So the navigation hook is not asked there. It is
// asked where WebKit itself says the target is the top-level document:
//  - at the response to the top-level document's main resource
//    (webkit_response_policy_decision_is_main_frame_main_resource(), after any redirects);
//  - when the top-level load fails before there is a response: "load-failed" and its TLS
//    variant report the main frame only. This covers URLs the engine cannot load itself
//    (mailto:, tel:, other applications' schemes: WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI) and hosts
//    the web view cannot reach, which the system handler may well reach.
// A cancel is carried out there (the response is ignored, or the engine's error page is
// suppressed), so nothing of a refused page is ever committed, and sub-frame navigations run
// as the engine decides, unasked. The price: a refused top-level http(s) navigation has sent its
// request by the time it is refused.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/web_view.h"

namespace qv::platform {
class Window;
}

namespace qv::platform::gtk {

class GtkShellApplication;

class WebViewHost final : public WebView {
 public:
  WebViewHost(GtkShellApplication& app, Window& window, std::string label,
              WebKitWebContext* context, WebViewDescription description);
  ~WebViewHost() override;
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  std::string_view label() const override { return label_; }
  void evaluate_script(std::string script, std::function<void(Result<void>)> done) override;

  WebKitWebView* get() const { return view_.get(); }
  // Asked about every download the web view starts (see downloads.h); an empty one cancels them.
  const DownloadHook& download_hook() const { return download_hook_; }
  void load_start_url();
  // The window is going: from now on the web view is being torn down and is asked nothing.
  void detach() { detached_ = true; }

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, char* uri,
                                 GError* error, gpointer self);
  static gboolean on_load_failed_with_tls_errors(WebKitWebView* view, char* uri,
                                                 GTlsCertificate* certificate,
                                                 GTlsCertificateFlags errors, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);

  bool decide_top_level_response(WebKitResponsePolicyDecision* decision);
  // Asks the navigation hook about a top-level load that failed; true when it cancelled it.
  bool decide_failed_top_level_load(const char* uri);
  bool decide_new_window(WebKitNavigationPolicyDecision* decision);

  GtkShellApplication& app_;
  Window& window_;
  std::string label_;
  std::string start_url_;
  NavigationHook navigation_hook_;
  NewWindowHook new_window_hook_;
  PageLoadHook page_load_hook_;
  DownloadHook download_hook_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitWebView> view_;
  bool detached_ = false;
};

}  // namespace qv::platform::gtk
