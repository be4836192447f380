#include "platform/win32/webview2/webview2_web_views.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <WebView2.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/url.h"
#include "platform/download_names.h"
#include "platform/local_content.h"
#include "platform/win32/system_shell.h"
#include "platform/win32/webview2/com_objects.h"
#include "platform/win32/webview2_translation.h"
#include "platform/win32/wide_text.h"

namespace qv::platform::win32::webview2 {
namespace {

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);

constexpr wchar_t kLoaderFile[] = L"WebView2Loader.dll";
// A pop-up's client area when the page asks for no size, in logical pixels.
constexpr Size kPopupSize{600, 700};
// Command arguments are a URL or a small record; larger bodies are not calls of ours.
constexpr ULONG kMaxBodyBytes = 1024 * 1024;

std::string text_of(std::wstring_view text) {
  Result<std::string> utf8 = narrow(text);
  return utf8 ? std::move(*utf8) : std::string();
}

std::optional<Url> parse(std::wstring_view text) {
  Result<std::string> utf8 = narrow(text);
  if (!utf8) return std::nullopt;
  return Url::parse(*utf8);
}

// Every header of a request, in order.
HeaderList headers_of(ICoreWebView2HttpRequestHeaders* headers) {
  HeaderList list;
  ComPtr<ICoreWebView2HttpHeadersCollectionIterator> iterator;
  if (headers == nullptr || FAILED(headers->GetIterator(iterator.put()))) return list;
  BOOL has_current = FALSE;
  while (SUCCEEDED(iterator->get_HasCurrentHeader(&has_current)) && has_current) {
    LPWSTR name = nullptr;
    LPWSTR value = nullptr;
    if (SUCCEEDED(iterator->GetCurrentHeader(&name, &value))) {
      list.emplace_back(text_of(take_engine_string(name)), text_of(take_engine_string(value)));
    }
    BOOL has_next = FALSE;
    if (FAILED(iterator->MoveNext(&has_next)) || !has_next) break;
  }
  return list;
}

std::optional<std::string> read_stream(IStream* stream) {
  std::string body;
  if (stream == nullptr) return body;
  char chunk[16 * 1024];
  while (true) {
    ULONG read = 0;
    const HRESULT result = stream->Read(chunk, sizeof chunk, &read);
    if (FAILED(result)) return std::nullopt;
    body.append(chunk, read);
    if (body.size() > kMaxBodyBytes) return std::nullopt;
    if (result == S_FALSE || read == 0) return body;
  }
}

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
  // object (null when it cannot be made) instead of the start URL being loaded; it then has no
  // hooks (its downloads and new windows are refused) and takes its page's title.
  void become_popup(std::function<void(ICoreWebView2*)> ready) {
    popup_ = true;
    ready_ = std::move(ready);
  }

  // WebView.
  std::string_view label() const override { return window_.label(); }
  void evaluate_script(std::string script, std::function<void(Result<void>)> done) override;
  std::optional<std::string> current_url() const override;
  Result<void> load_url(std::string_view url) override;

 private:
  HRESULT controller_created(HRESULT result, ICoreWebView2Controller* controller);
  void add_scripts();
  void add_handlers();
  void navigate_to_start();
  void fit_to_window();
  void close();
  HRESULT navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
  // The document the engine shows now, whatever is being loaded.
  std::optional<std::string> committed_url() const;
  // Adds `function` as the handler of one of `source`'s events, and keeps its removal for
  // close(): the engine holds our handlers until it is told.
  template <typename Args, typename Source, typename HandlerInterface>
  void listen(Source* source,
              HRESULT (STDMETHODCALLTYPE Source::*add)(HandlerInterface*, EventRegistrationToken*),
              HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken), const IID& iid,
              typename Handler<HandlerInterface, ICoreWebView2*, Args>::Function function);
  HRESULT new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT download_starting(ICoreWebView2DownloadStartingEventArgs* args);
  ComPtr<ICoreWebView2WebResourceResponse> respond(int status, const std::string& content_type,
                                                   const std::string& body,
                                                   const HeaderList& headers);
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
  std::size_t scripts_pending_ = 0;
  // The top-level load under way, from its start to its end, by the engine's navigation id.
  struct Loading {
    UINT64 id = 0;
    std::string url;
  };
  std::optional<Loading> loading_;
  std::vector<std::function<void()>> handler_removals_;
  bool closed_ = false;
  bool popup_ = false;
  std::function<void(ICoreWebView2*)> ready_;
  // This web view's pop-ups, which go with it; and those closed, deleted once their last
  // message is over.
  std::vector<std::unique_ptr<Win32Window>> popups_;
  std::vector<std::unique_ptr<Win32Window>> closed_popups_;
  // Handlers hold this, not the view: an event after the view has gone finds it empty.
  std::shared_ptr<WebView2View*> self_;
};

class Engine {
 public:
  explicit Engine(Win32Application& app) : app_(app) {}

  Result<std::unique_ptr<WebView>> make(Win32Window& window, WebViewDescription description);
  Win32Application& app() { return app_; }
  ICoreWebView2Environment* environment() const { return environment_.get(); }

 private:
  Result<void> start(const std::filesystem::path& user_data_folder);
  HRESULT environment_created(HRESULT result, ICoreWebView2Environment* environment);

  Win32Application& app_;
  HMODULE loader_ = nullptr;  // kept loaded for the process's life, as the engine expects
  bool started_ = false;
  ComPtr<ICoreWebView2Environment> environment_;
  // Pop-up labels are numbered across the application, as on the other platforms.
  unsigned next_popup_ = 1;
  // Views made before the environment was there, waiting for it.
  std::vector<std::weak_ptr<WebView2View*>> waiting_;
  friend class WebView2View;
};

Result<void> Engine::start(const std::filesystem::path& user_data_folder) {
  Result<std::filesystem::path> program = app_.executable_path();
  if (!program) return fail(std::move(program.error()));
  const std::filesystem::path loader_path = program->parent_path() / kLoaderFile;
  loader_ = LoadLibraryW(loader_path.c_str());
  if (loader_ == nullptr) {
    return fail("the WebView2 loader " + text_of(loader_path.wstring()) + " cannot be loaded: " +
                system_error_text(GetLastError()));
  }
  const FARPROC entry = GetProcAddress(loader_, "CreateCoreWebView2EnvironmentWithOptions");
  if (entry == nullptr) return fail("the WebView2 loader has no environment entry point");
  const auto create = reinterpret_cast<CreateEnvironment>(reinterpret_cast<void (*)()>(entry));

  ComPtr<ICoreWebView2EnvironmentOptions> options = make_environment_options(
      std::wstring(kBrowserArguments), QV_WEBVIEW2_TARGET_VERSION, scheme_registrations());
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done =
      make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                   ICoreWebView2Environment*>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [this](HRESULT result, ICoreWebView2Environment* environment) {
            return environment_created(result, environment);
          });
  const HRESULT result =
      create(nullptr, user_data_folder.c_str(), options.get(), done.get());
  if (FAILED(result)) {
    return fail("the WebView2 runtime cannot be started: " + hresult_text(result));
  }
  started_ = true;
  return {};
}

HRESULT Engine::environment_created(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    app_.fail_running("the WebView2 runtime cannot be started: " +
                      hresult_text(FAILED(result) ? result : E_UNEXPECTED));
    return S_OK;
  }
  environment_ = retained(environment);
  std::vector<std::weak_ptr<WebView2View*>> waiting = std::move(waiting_);
  for (const std::weak_ptr<WebView2View*>& entry : waiting) {
    if (const std::shared_ptr<WebView2View*> view = entry.lock()) {
      if (const HRESULT attached = (*view)->attach(environment); FAILED(attached)) {
        app_.fail_running("the WebView2 web view cannot be made: " + hresult_text(attached));
        return S_OK;
      }
    }
  }
  return S_OK;
}

Result<std::unique_ptr<WebView>> Engine::make(Win32Window& window,
                                              WebViewDescription description) {
  // One environment for the process: every web view shares the profile of the first.
  if (!started_) {
    if (auto started = start(description.data_directory); !started) {
      return fail(std::move(started.error()));
    }
  }
  auto view = std::make_unique<WebView2View>(*this, window, std::move(description));
  if (environment_) {
    if (const HRESULT attached = view->attach(environment_.get()); FAILED(attached)) {
      return fail("the WebView2 web view cannot be made: " + hresult_text(attached));
    }
  }
  return std::unique_ptr<WebView>(std::move(view));
}

WebView2View::WebView2View(Engine& engine, Win32Window& window, WebViewDescription description)
    : engine_(engine),
      window_(window),
      description_(std::move(description)),
      self_(std::make_shared<WebView2View*>(this)) {
  if (!engine_.environment()) engine_.waiting_.push_back(self_);
  window_.set_client_area_listener([this](SIZE) { fit_to_window(); });
  window_.add_event_listener([alive = std::weak_ptr<WebView2View*>(self_)](WindowEvent event) {
    const std::shared_ptr<WebView2View*> view = alive.lock();
    // Closed already: the window's later events find nothing.
    if (!view || *view == nullptr) return;
    WebView2View& self = **view;
    switch (event.kind) {
      case WindowEvent::Kind::Focus:
        // The window's keyboard focus goes on into the page.
        if (event.focused && self.controller_) {
          self.controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        }
        break;
      case WindowEvent::Kind::CloseRequested:
      case WindowEvent::Kind::Destroyed:
        // The controller goes before the window it lives in.
        self.close();
        break;
      default:
        break;
    }
  });
}

WebView2View::~WebView2View() {
  window_.set_client_area_listener(nullptr);
  close();
}

void WebView2View::close() {
  if (closed_) return;
  closed_ = true;
  *self_ = nullptr;
  // A pop-up closed before it was handed over: the opener's request is answered with nothing.
  if (ready_) std::exchange(ready_, nullptr)(nullptr);
  popups_.clear();
  // Our handlers first, then the controller, then the window it lives in (our caller's).
  for (const std::function<void()>& remove : std::exchange(handler_removals_, {})) remove();
  if (controller_) controller_->Close();
  web_view_.reset();
  controller_.reset();
}

void WebView2View::later(std::function<void()> task) {
  if (task) engine_.app().main_thread_port()->post(std::move(task));
}

HRESULT WebView2View::attach(ICoreWebView2Environment* environment) {
  if (closed_ || window_.hwnd() == nullptr) return S_OK;
  environment_ = retained(environment);
  auto done = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                           ICoreWebView2Controller*>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [alive = std::weak_ptr<WebView2View*>(self_)](HRESULT result,
                                                    ICoreWebView2Controller* controller) {
        const std::shared_ptr<WebView2View*> view = alive.lock();
        if (!view || *view == nullptr) {
          if (controller != nullptr) controller->Close();
          return S_OK;
        }
        return (*view)->controller_created(result, controller);
      });
  return environment->CreateCoreWebView2Controller(window_.hwnd(), done.get());
}

void WebView2View::start_failed(std::string error) {
  if (popup_) {
    // A pop-up that cannot be made opens nothing; the application goes on.
    if (ready_) std::exchange(ready_, nullptr)(nullptr);
    if (window_.hwnd() != nullptr) PostMessageW(window_.hwnd(), WM_CLOSE, 0, 0);
    return;
  }
  engine_.app().fail_running(std::move(error));
}

HRESULT WebView2View::controller_created(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    start_failed("the WebView2 web view cannot be made: " +
                 hresult_text(FAILED(result) ? result : E_UNEXPECTED));
    return S_OK;
  }
  controller_ = retained(controller);
  if (FAILED(controller_->get_CoreWebView2(web_view_.put())) || !web_view_) {
    start_failed("the WebView2 web view has no content");
    return S_OK;
  }
  fit_to_window();
  controller_->put_IsVisible(TRUE);
  add_handlers();
  add_scripts();
  return S_OK;
}

void WebView2View::fit_to_window() {
  if (!controller_ || window_.hwnd() == nullptr) return;
  RECT client{};
  GetClientRect(window_.hwnd(), &client);
  controller_->put_Bounds(client);
}

void WebView2View::add_scripts() {
  std::vector<std::string> scripts = engine_.app().frame_scripts();
  // The engine runs these in every frame; the guard keeps them to the top-level document.
  for (const std::string& script : description_.top_level_document_scripts) {
    scripts.push_back(top_level_only(script));
  }
  scripts_pending_ = scripts.size();
  if (scripts.empty()) {
    navigate_to_start();
    return;
  }
  for (const std::string& script : scripts) {
    Result<std::wstring> source = wide(script);
    auto added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                              HRESULT, LPCWSTR>(
        IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
        [alive = std::weak_ptr<WebView2View*>(self_)](HRESULT result, LPCWSTR) {
          const std::shared_ptr<WebView2View*> view = alive.lock();
          if (!view || *view == nullptr) return S_OK;
          WebView2View& self = **view;
          if (FAILED(result)) {
            // Without its page scripts the pages would run without the platform: nothing loads.
            self.start_failed("a page script cannot be added to the web view: " +
                              hresult_text(result));
            return S_OK;
          }
          if (--self.scripts_pending_ == 0) self.navigate_to_start();
          return S_OK;
        });
    if (!source || FAILED(web_view_->AddScriptToExecuteOnDocumentCreated(source->c_str(),
                                                                          added.get()))) {
      start_failed("a page script cannot be added to the web view");
      return;
    }
  }
}

void WebView2View::navigate_to_start() {
  if (popup_) {
    if (ready_) std::exchange(ready_, nullptr)(web_view_.get());
    return;
  }
  if (Result<void> loaded = load_url(description_.start_url); !loaded) {
    engine_.app().fail_running("the start page cannot be loaded: " + loaded.error());
  }
}

template <typename Args, typename Source, typename HandlerInterface>
void WebView2View::listen(
    Source* source,
    HRESULT (STDMETHODCALLTYPE Source::*add)(HandlerInterface*, EventRegistrationToken*),
    HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken), const IID& iid,
    typename Handler<HandlerInterface, ICoreWebView2*, Args>::Function function) {
  if (source == nullptr) return;
  const ComPtr<HandlerInterface> handler =
      make_handler<HandlerInterface, ICoreWebView2*, Args>(iid, std::move(function));
  EventRegistrationToken token{};
  if (FAILED((source->*add)(handler.get(), &token))) return;
  handler_removals_.push_back(
      [source = retained(source), remove, token] { (source.get()->*remove)(token); });
}

void WebView2View::add_handlers() {
  const std::weak_ptr<WebView2View*> alive = self_;
  // Each handler reaches the view through `alive` and does nothing once it has gone.
  const auto on = [alive](auto member) {
    return [alive, member](ICoreWebView2*, auto* args) -> HRESULT {
      const std::shared_ptr<WebView2View*> view = alive.lock();
      if (!view || *view == nullptr) return S_OK;
      return ((**view).*member)(args);
    };
  };
  ICoreWebView2* const core = web_view_.get();
  listen<ICoreWebView2NavigationStartingEventArgs*>(
      core, &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
      IID_ICoreWebView2NavigationStartingEventHandler, on(&WebView2View::navigation_starting));
  listen<ICoreWebView2NavigationStartingEventArgs*>(
      core, &ICoreWebView2::add_FrameNavigationStarting,
      &ICoreWebView2::remove_FrameNavigationStarting,
      IID_ICoreWebView2NavigationStartingEventHandler,
      on(&WebView2View::frame_navigation_starting));
  listen<ICoreWebView2NavigationCompletedEventArgs*>(
      core, &ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted,
      IID_ICoreWebView2NavigationCompletedEventHandler, on(&WebView2View::navigation_completed));
  listen<ICoreWebView2NewWindowRequestedEventArgs*>(
      core, &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
      IID_ICoreWebView2NewWindowRequestedEventHandler, on(&WebView2View::new_window_requested));
  listen<ICoreWebView2WebResourceRequestedEventArgs*>(
      core, &ICoreWebView2::add_WebResourceRequested,
      &ICoreWebView2::remove_WebResourceRequested,
      IID_ICoreWebView2WebResourceRequestedEventHandler,
      on(&WebView2View::web_resource_requested));
  // Requests of frames and workers too, where the engine can say so; the plain filter covers
  // the top-level document's requests only.
  const ComPtr<ICoreWebView2_22> with_sources = query<ICoreWebView2_22>(core, IID_ICoreWebView2_22);
  for (const std::wstring& filter : web_resource_filters()) {
    if (with_sources) {
      with_sources->AddWebResourceRequestedFilterWithRequestSourceKinds(
          filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
          COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
    } else {
      core->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    }
  }
  if (popup_) {
    // A browser's pop-up is named after its page, and closes when its page closes it.
    listen<IUnknown*>(core, &ICoreWebView2::add_DocumentTitleChanged,
                      &ICoreWebView2::remove_DocumentTitleChanged,
                      IID_ICoreWebView2DocumentTitleChangedEventHandler,
                      [alive](ICoreWebView2* sender, IUnknown*) -> HRESULT {
                        const std::shared_ptr<WebView2View*> view = alive.lock();
                        LPWSTR title = nullptr;
                        if (!view || *view == nullptr ||
                            FAILED(sender->get_DocumentTitle(&title))) {
                          return S_OK;
                        }
                        (*view)->window_.set_title(text_of(take_engine_string(title)));
                        return S_OK;
                      });
    listen<IUnknown*>(core, &ICoreWebView2::add_WindowCloseRequested,
                      &ICoreWebView2::remove_WindowCloseRequested,
                      IID_ICoreWebView2WindowCloseRequestedEventHandler,
                      [alive](ICoreWebView2*, IUnknown*) -> HRESULT {
                        const std::shared_ptr<WebView2View*> view = alive.lock();
                        if (view && *view != nullptr && (*view)->window_.hwnd() != nullptr) {
                          PostMessageW((*view)->window_.hwnd(), WM_CLOSE, 0, 0);
                        }
                        return S_OK;
                      });
  }
  listen<ICoreWebView2DownloadStartingEventArgs*>(
      query<ICoreWebView2_4>(core, IID_ICoreWebView2_4).get(),
      &ICoreWebView2_4::add_DownloadStarting, &ICoreWebView2_4::remove_DownloadStarting,
      IID_ICoreWebView2DownloadStartingEventHandler, on(&WebView2View::download_starting));
}

HRESULT WebView2View::navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR raw = nullptr;
  if (FAILED(args->get_Uri(&raw))) return S_OK;
  const std::optional<Url> url = parse(take_engine_string(raw));
  // A URL the shell cannot read is one it cannot judge: refused, and nothing else happens.
  if (!url) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  // Asked before the request leaves, redirects included. The document rules stop a load they
  // do not admit whatever the hook says; the stopped load is then put to the hook as a refused
  // one, whose after_cancel runs as usual.
  const bool admitted = !description_.document_rules ||
                        admits_top_level_document(*description_.document_rules, url->href());
  if (description_.navigation_hook) {
    NavigationResponse response = description_.navigation_hook(*url);
    if (!admitted || response.verdict == NavigationVerdict::kCancel) {
      args->put_Cancel(TRUE);
      if (response.verdict == NavigationVerdict::kCancel) later(std::move(response.after_cancel));
      return S_OK;
    }
  } else if (!admitted) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  // The engine's Source moves only when the new document commits; until then the load under way
  // is the top-level document's URL for whoever asks (redirects keep the navigation's id).
  UINT64 id = 0;
  if (SUCCEEDED(args->get_NavigationId(&id))) loading_ = Loading{id, url->href()};
  if (description_.page_load_hook) {
    later([alive = std::weak_ptr<WebView2View*>(self_), target = *url] {
      const std::shared_ptr<WebView2View*> view = alive.lock();
      if (!view || *view == nullptr) return;
      (*view)->description_.page_load_hook((*view)->window_, target, PageLoadEvent::kStarted);
    });
  }
  return S_OK;
}

HRESULT WebView2View::frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  // Frames are not put to the navigation hook; only the schemes no frame may load are stopped.
  LPWSTR raw = nullptr;
  if (FAILED(args->get_Uri(&raw))) return S_OK;
  if (!frame_may_load(description_.document_rules, text_of(take_engine_string(raw)))) {
    args->put_Cancel(TRUE);
  }
  return S_OK;
}

HRESULT WebView2View::navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
  // An older load that ends after a newer one started leaves the newer one under way.
  UINT64 id = 0;
  if (loading_ && (FAILED(args->get_NavigationId(&id)) || id == loading_->id)) loading_.reset();
  if (!description_.page_load_hook) return S_OK;
  const std::optional<std::string> shown = committed_url();
  if (!shown) return S_OK;
  if (const std::optional<Url> url = Url::parse(*shown)) {
    description_.page_load_hook(window_, *url, PageLoadEvent::kFinished);
  }
  return S_OK;
}

HRESULT WebView2View::new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) {
  LPWSTR raw = nullptr;
  if (FAILED(args->get_Uri(&raw))) return S_OK;
  const std::optional<Url> url = parse(take_engine_string(raw));
  // A pop-up opens none of its own; an unreadable URL opens nothing; without a hook a pop-up
  // of ours opens.
  if (popup_ || !url) {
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
  WindowDescription window{"popup-" + std::to_string(engine_.next_popup_++), "",
                           size, Size{}};
  WindowServices services{engine_.app().default_window_icon(), nullptr,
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
    if (made != nullptr && SUCCEEDED(args->put_NewWindow(made))) popup_window.show_and_focus();
    deferral->Complete();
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

ComPtr<ICoreWebView2WebResourceResponse> WebView2View::respond(int status,
                                                               const std::string& content_type,
                                                               const std::string& body,
                                                               const HeaderList& headers) {
  std::string header_text;
  if (!content_type.empty()) header_text += "Content-Type: " + content_type + "\r\n";
  for (const auto& [name, value] : headers) header_text += name + ": " + value + "\r\n";
  ComPtr<IStream> stream;
  *stream.put() = SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()),
                                    static_cast<UINT>(body.size()));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const Result<std::wstring> wide_headers = wide(header_text);
  const wchar_t* reason = status == 200 ? L"OK" : L"Error";
  if (!stream || !wide_headers ||
      FAILED(environment_->CreateWebResourceResponse(stream.get(), status, reason,
                                                     wide_headers->c_str(), response.put()))) {
    response.reset();
  }
  return response;
}

HRESULT WebView2View::web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
  LPWSTR raw_uri = nullptr;
  LPWSTR raw_method = nullptr;
  if (FAILED(request->get_Uri(&raw_uri))) return S_OK;
  const std::string uri = text_of(take_engine_string(raw_uri));
  request->get_Method(&raw_method);
  const std::string method = text_of(take_engine_string(raw_method));
  const std::optional<Url> url = Url::parse(uri);
  if (!url) return S_OK;

  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (url->scheme() == kLocalScheme) {
    Result<LocalContent> content = answer_local_content(url->hostname(), url->path(),
                                                        engine_.app().config().builtin_files);
    response = content ? respond(200, content->content_type, content->body, {})
                       : respond(404, "text/plain; charset=utf-8", content.error(), {});
  } else if (url->scheme() == kIpcScheme) {
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    request->get_Headers(headers.put());
    // The engine sets Origin itself from the calling document; page script cannot choose it.
    const std::optional<std::string> origin = engine_origin(headers_of(headers.get()));
    const std::optional<std::string> top_level = current_url();
    IpcRequest ipc;
    ipc.method = method.empty() ? std::string_view("GET") : std::string_view(method);
    ipc.uri = uri;
    if (origin) ipc.origin = *origin;
    ipc.read_body = [request]() -> std::optional<std::string> {
      ComPtr<IStream> content;
      if (FAILED(request->get_Content(content.put()))) return std::nullopt;
      return read_stream(content.get());
    };
    ipc.window_label = window_.label();
    ipc.webview_label = label();
    if (top_level) ipc.top_level_url = *top_level;
    const IpcResponse answer = engine_.app().command_layer().handle(ipc, engine_.app());
    response = respond(answer.status, answer.content_type, answer.body, answer.headers);
  } else {
    return S_OK;
  }
  if (response) args->put_Response(response.get());
  return S_OK;
}

HRESULT WebView2View::download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
  ComPtr<ICoreWebView2DownloadOperation> operation;
  LPWSTR raw_uri = nullptr;
  std::optional<Url> url;
  if (SUCCEEDED(args->get_DownloadOperation(operation.put())) && operation &&
      SUCCEEDED(operation->get_Uri(&raw_uri))) {
    url = parse(take_engine_string(raw_uri));
  }
  // Nothing is written before the hook has answered; without a hook nothing is written at all.
  if (!description_.download_hook || !url) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  // The engine does not tell which document asked for a download; the document this web view
  // shows stands for it. A frame inside it is judged as that document, which the shell's rule
  // still limits to files of the portal's own origin.
  const std::optional<std::string> shown = committed_url();
  const Initiator initiator = shown ? Url::parse(*shown) : std::nullopt;
  DownloadResponse response = description_.download_hook(*url, initiator);
  if (response.verdict != DownloadVerdict::kSave || !response.file_name) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  LPWSTR raw_suggested = nullptr;
  args->get_ResultFilePath(&raw_suggested);
  const std::filesystem::path suggested(take_engine_string(raw_suggested));
  const Result<std::wstring> name =
      wide(response.file_name(text_of(suggested.filename().wstring())));
  PWSTR raw_folder = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, &raw_folder);
  const std::filesystem::path folder = raw_folder != nullptr ? raw_folder : L"";
  CoTaskMemFree(raw_folder);
  if (!name || name->empty() || FAILED(found)) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  const std::string base = text_of(*name);
  for (unsigned number = 0; number < 10000; ++number) {
    const Result<std::wstring> candidate = wide(numbered_file_name(base, number));
    if (!candidate) break;
    const std::filesystem::path target = folder / *candidate;
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(target, error))) continue;
    args->put_ResultFilePath(target.c_str());
    // Our own folder and name: the engine's download bar asks nothing more.
    args->put_Handled(TRUE);
    return S_OK;
  }
  args->put_Cancel(TRUE);
  return S_OK;
}

void WebView2View::evaluate_script(std::string script, std::function<void(Result<void>)> done) {
  if (closed_ || !web_view_) {
    if (done) done(fail("window `" + std::string(label()) + "` is closed"));
    return;
  }
  Result<std::wstring> source = wide(script);
  if (!source) {
    if (done) done(fail("the script is not valid text: " + source.error()));
    return;
  }
  auto finished = make_handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
      IID_ICoreWebView2ExecuteScriptCompletedHandler,
      [done = std::move(done)](HRESULT result, LPCWSTR) {
        if (!done) return S_OK;
        if (FAILED(result)) {
          done(fail("the script cannot be run: " + hresult_text(result)));
        } else {
          done({});
        }
        return S_OK;
      });
  if (const HRESULT started = web_view_->ExecuteScript(source->c_str(), finished.get());
      FAILED(started)) {
    // The handler was not taken: it is not called.
    finished.reset();
  }
}

std::optional<std::string> WebView2View::current_url() const {
  if (closed_ || !web_view_) return std::nullopt;
  if (loading_) return loading_->url;
  return committed_url();
}

std::optional<std::string> WebView2View::committed_url() const {
  if (closed_ || !web_view_) return std::nullopt;
  LPWSTR raw = nullptr;
  if (FAILED(web_view_->get_Source(&raw))) return std::nullopt;
  std::string url = text_of(take_engine_string(raw));
  if (url.empty() || url == "about:blank") return std::nullopt;
  return url;
}

Result<void> WebView2View::load_url(std::string_view url) {
  if (closed_) return fail("window `" + std::string(label()) + "` is closed");
  if (!web_view_) return fail("window `" + std::string(label()) + "` has not started yet");
  Result<std::wstring> target = wide(url);
  if (!target) return fail("the URL is not valid text: " + target.error());
  if (const HRESULT result = web_view_->Navigate(target->c_str()); FAILED(result)) {
    return fail("the page cannot be loaded: " + hresult_text(result));
  }
  return {};
}

}  // namespace

WebViewFactory web_views(Win32Application& app) {
  auto engine = std::make_shared<Engine>(app);
  return [engine](Win32Window& window, WebViewDescription description) {
    return engine->make(window, std::move(description));
  };
}

}  // namespace qv::platform::win32::webview2
