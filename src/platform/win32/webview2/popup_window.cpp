// A WebView2 web view's new-window requests: put to the hook, and a pop-up window of ours around
// a web view of the same environment for those it lets through.
#include "platform/win32/webview2/web_view_host.h"

namespace qv::platform::win32::webview2 {
namespace {

// A pop-up's client area when the page asks for no size, in logical pixels.
constexpr Size kPopupSize{600, 700};

}  // namespace

HRESULT WebView2View::new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) {
  LPWSTR raw = nullptr;
  if (FAILED(args->get_Uri(&raw))) return S_OK;
  const std::optional<Url> url = parse(take_engine_string(raw));
  // The engine blocks no pop-ups of its own: one the user did not ask for opens nothing, not
  // even in the system browser. A pop-up opens none of its own; an unreadable URL opens nothing.
  BOOL user_initiated = FALSE;
  if (popup_ || !url || FAILED(args->get_IsUserInitiated(&user_initiated)) || !user_initiated) {
    args->put_Handled(TRUE);
    return S_OK;
  }
  if (!description_.new_window_hook) {
    open_popup(args);
    return S_OK;
  }
  // The requesting frame's document, as the engine reports it.
  Initiator initiator;
  if (const ComPtr<ICoreWebView2NewWindowRequestedEventArgs3> with_frame =
          query<ICoreWebView2NewWindowRequestedEventArgs3>(
              args, IID_ICoreWebView2NewWindowRequestedEventArgs3)) {
    ComPtr<ICoreWebView2FrameInfo> frame;
    LPWSTR source = nullptr;
    if (SUCCEEDED(with_frame->get_OriginalSourceFrameInfo(frame.put())) && frame &&
        SUCCEEDED(frame->get_Source(&source))) {
      initiator = parse(take_engine_string(source));
    }
  }
  NewWindowResponse response = description_.new_window_hook(*url, initiator);
  if (response.verdict == NewWindowVerdict::kOpenPopup) {
    open_popup(args);
    return S_OK;
  }
  args->put_Handled(TRUE);
  later(std::move(response.after_deny));
  return S_OK;
}

void WebView2View::open_popup(ICoreWebView2NewWindowRequestedEventArgs* args) {
  // Nothing opens unless the pop-up is handed over below.
  args->put_Handled(TRUE);
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put())) || !deferral) return;
  Size size = kPopupSize;
  ComPtr<ICoreWebView2WindowFeatures> features;
  BOOL has_size = FALSE;
  if (SUCCEEDED(args->get_WindowFeatures(features.put())) && features &&
      SUCCEEDED(features->get_HasSize(&has_size)) && has_size) {
    UINT32 width = 0;
    UINT32 height = 0;
    if (SUCCEEDED(features->get_Width(&width)) && SUCCEEDED(features->get_Height(&height)) &&
        width > 0 && height > 0 && width <= 10000 && height <= 10000) {
      size = {static_cast<int>(width), static_cast<int>(height)};
    }
  }
  WindowDescription window{"popup-" + std::to_string(engine_.next_popup_++), "", size, Size{}};
  WindowServices services{engine_.default_window_icon(), nullptr,
                          [alive = std::weak_ptr<WebView2View*>(self_)](Win32Window& gone) {
                            const std::shared_ptr<WebView2View*> view = alive.lock();
                            if (view && *view != nullptr) (*view)->popup_destroyed(gone);
                          }};
  Result<std::unique_ptr<Win32Window>> created =
      Win32Window::create(std::move(window), std::move(services));
  if (!created) {
    deferral->Complete();
    return;
  }
  Win32Window& popup_window = **created;
  // The same document-start scripts as its opener: the engine's own pop-up would share them.
  WebViewDescription description;
  description.top_level_document_scripts = description_.top_level_document_scripts;
  description.data_directory = description_.data_directory;
  // The opener's document rules hold in its pop-ups too; with no hook there, what they do not
  // admit is simply stopped.
  description.document_rules = description_.document_rules;
  auto view = std::make_unique<WebView2View>(engine_, popup_window, std::move(description));
  view->become_popup([args = retained(args), deferral, &popup_window](ICoreWebView2* made) {
    const bool taken = made != nullptr && SUCCEEDED(args->put_NewWindow(made));
    deferral->Complete();
    if (taken) {
      popup_window.show_and_focus();
    } else if (popup_window.hwnd() != nullptr) {
      // Not taken: its window goes rather than stay hidden for the program's life.
      PostMessageW(popup_window.hwnd(), WM_CLOSE, 0, 0);
    }
    return taken;
  });
  // Unmade, the view completes the request with nothing as it goes.
  if (FAILED(view->attach(environment_.get()))) return;
  popup_window.attach_web_view(std::move(view));
  popups_.push_back(std::move(*created));
}

void WebView2View::popup_destroyed(Win32Window& popup) {
  for (auto it = popups_.begin(); it != popups_.end(); ++it) {
    if (it->get() != &popup) continue;
    closed_popups_.push_back(std::move(*it));
    popups_.erase(it);
    later([alive = std::weak_ptr<WebView2View*>(self_)] {
      const std::shared_ptr<WebView2View*> view = alive.lock();
      if (view && *view != nullptr) (*view)->closed_popups_.clear();
    });
    return;
  }
}

}  // namespace qv::platform::win32::webview2
