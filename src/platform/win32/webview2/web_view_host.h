// The web view of one window on WebView2 (WebView2View) and the environment that makes them
// (Engine): the classes the backend's WebView2 files share. The web view's handlers are split by
// concern as on the GTK side: the host itself here and in web_view_host.cpp, its pop-ups
// (popup_window.cpp), its downloads (downloads.cpp) and its local scheme (uri_schemes.cpp).
#pragma once

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <WebView2.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/environment.h"
#include "base/url.h"
#include "platform/download_names.h"
#include "platform/local_content.h"
#include "platform/web_message.h"
#include "platform/window_actions.h"
#include "platform/win32/system_services.h"
#include "platform/win32/webview2/com_objects.h"
#include "platform/win32/webview2_translation.h"
#include "platform/win32/wide_text.h"
#include "platform/application_core.h"
#include "platform/win32/window.h"

namespace qv::platform::win32::webview2 {

// The engine's UTF-16 text as UTF-8; empty when it is not valid text.
std::string text_of(std::wstring_view text);
// The engine's URL text parsed; nothing when it is not valid text or not a URL.
std::optional<Url> parse(std::wstring_view text);

class Engine;

// The web view of one window: its controller once the engine has made it.
class WebView2View final : public WebView {
 public:
  WebView2View(Engine& engine, Win32Window& window, WebViewDescription description);
  ~WebView2View() override;
  WebView2View(const WebView2View&) = delete;
  WebView2View& operator=(const WebView2View&) = delete;

  // The environment is there: makes the controller for the window.
  HRESULT attach(ICoreWebView2Environment* environment);
  // Makes this the web view of a pop-up: once its scripts are in, `ready` gets its engine
  // object (null when it cannot be made) to hand over as the new window, and answers whether
  // the engine took it; the start URL is not loaded. It then has no hooks (its downloads and
  // new windows are refused) and takes its page's title.
  void become_popup(std::function<bool(ICoreWebView2*)> ready) {
    popup_ = true;
    ready_ = std::move(ready);
  }

  // WebView.
  std::string_view label() const override { return window_.label(); }
  void evaluate_script(std::string script, std::function<void(Result<void>)> done) override;
  std::optional<std::string> current_url() const override;
  Result<void> load_url(std::string_view url) override;

 private:
  // One frame of the page (any depth), whose calls come and are answered on its own channel.
  struct Frame {
    ComPtr<ICoreWebView2Frame2> frame;
    std::vector<std::function<void()>> handler_removals;
  };

  HRESULT controller_created(HRESULT result, ICoreWebView2Controller* controller);
  void apply_settings();
  void add_scripts();
  void add_handlers();
  // The handlers of the local scheme's requests. A pop-up gets them only once the engine has
  // taken it as the new window: added before, they may miss its requests.
  void add_resource_handlers();
  void navigate_to_start();
  void fit_to_window();
  void move_focus_inside();
  void close();
  HRESULT navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
  HRESULT process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  HRESULT accelerator_key_pressed(ICoreWebView2AcceleratorKeyPressedEventArgs* args);
  // The window's zoom, kept in the profile folder across starts: put at start, written back
  // whenever the engine reports a change.
  void restore_zoom();
  void zoom_changed();
  // The document the engine shows now, whatever is being loaded.
  std::optional<std::string> committed_url() const;
  // Adds `function` as the handler of one of `source`'s events, and keeps its removal in
  // `removals`: the engine holds our handlers until it is told.
  template <typename Sender, typename Args, typename Source, typename HandlerInterface>
  void listen(Source* source,
              HRESULT (STDMETHODCALLTYPE Source::*add)(HandlerInterface*, EventRegistrationToken*),
              HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken), const IID& iid,
              typename Handler<HandlerInterface, Sender, Args>::Function function,
              std::vector<std::function<void()>>& removals);
  HRESULT new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT download_starting(ICoreWebView2DownloadStartingEventArgs* args);
  HRESULT context_menu_requested(ICoreWebView2ContextMenuRequestedEventArgs* args);
  // A frame of the page has been made (`frame`), or one inside it: its channel is listened to.
  void frame_created(ICoreWebView2FrameCreatedEventArgs* args);
  void frame_destroyed(ICoreWebView2Frame* frame);
  // A call from the top-level document (`frame` null) or a frame, answered on the same channel
  // once the engine's event is over.
  HRESULT web_message_received(ICoreWebView2WebMessageReceivedEventArgs* args,
                               ComPtr<ICoreWebView2Frame2> frame);
  void answer_web_message(std::string source, std::string message,
                          const ComPtr<ICoreWebView2Frame2>& frame);
  ComPtr<ICoreWebView2WebResourceResponse> respond(int status, const std::string& content_type,
                                                   const std::string& body);
  // Runs later on the main thread, once the engine's event is over.
  void later(std::function<void()> task);
  // A new-window request the hook let through: a pop-up window of ours around a web view of the
  // same environment, handed to the engine as the new window so that window.opener works.
  void open_popup(ICoreWebView2NewWindowRequestedEventArgs* args);
  void popup_destroyed(Win32Window& popup);
  // Start-up of this web view failed after the window was made.
  void start_failed(std::string error);

  Engine& engine_;
  Win32Window& window_;
  WebViewDescription description_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> web_view_;
  // The top-level load under way, from its start to its end, by the engine's navigation id.
  struct Loading {
    UINT64 id = 0;
    std::string url;
  };
  std::optional<Loading> loading_;
  // Top-level loads this binding stopped: their end is no page's load.
  std::set<UINT64> cancelled_;
  std::vector<std::function<void()>> handler_removals_;
  std::vector<Frame> frames_;
  // Scripts run and not answered yet, by number: a web view that closes answers them.
  std::map<unsigned, std::function<void(Result<void>)>> scripts_running_;
  unsigned next_script_ = 1;
  bool closed_ = false;
  bool popup_ = false;
  std::filesystem::path zoom_file_;
  std::optional<KeptZoom> kept_zoom_;
  std::function<bool(ICoreWebView2*)> ready_;
  // This web view's pop-ups, which go with it; and those closed, deleted once their last
  // message is over.
  std::vector<std::unique_ptr<Win32Window>> popups_;
  std::vector<std::unique_ptr<Win32Window>> closed_popups_;
  // Handlers hold this, not the view: an event after the view has gone finds it empty.
  std::shared_ptr<WebView2View*> self_;
};

class Engine {
 public:
  Engine(ApplicationCore& app, HICON default_icon) : app_(app), default_icon_(default_icon) {}

  Result<std::unique_ptr<WebView>> make(Win32Window& window, WebViewDescription description);
  ApplicationCore& app() { return app_; }
  HICON default_window_icon() const { return default_icon_; }
  ICoreWebView2Environment* environment() const { return environment_.get(); }

 private:
  Result<void> start(const std::filesystem::path& user_data_folder);
  HRESULT environment_created(HRESULT result, ICoreWebView2Environment* environment);

  ApplicationCore& app_;
  HICON default_icon_;
  HMODULE loader_ = nullptr;  // kept loaded for the process's life, as the engine expects
  bool started_ = false;
  ComPtr<ICoreWebView2Environment> environment_;
  // Pop-up labels are numbered across the application, as on the other platforms.
  unsigned next_popup_ = 1;
  // Views made before the environment was there, waiting for it.
  std::vector<std::weak_ptr<WebView2View*>> waiting_;
  friend class WebView2View;
};

template <typename Sender, typename Args, typename Source, typename HandlerInterface>
void WebView2View::listen(Source* source,
                          HRESULT (STDMETHODCALLTYPE Source::*add)(HandlerInterface*,
                                                                   EventRegistrationToken*),
                          HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken),
                          const IID& iid,
                          typename Handler<HandlerInterface, Sender, Args>::Function function,
                          std::vector<std::function<void()>>& removals) {
  if (source == nullptr) return;
  const ComPtr<HandlerInterface> handler =
      make_handler<HandlerInterface, Sender, Args>(iid, std::move(function));
  EventRegistrationToken token{};
  if (FAILED((source->*add)(handler.get(), &token))) return;
  removals.push_back(
      [source = retained(source), remove, token] { (source.get()->*remove)(token); });
}

}  // namespace qv::platform::win32::webview2
