#include "platform/win32/webview2/web_view_host.h"

namespace qv::platform::win32::webview2 {
namespace {

// A zoom record is a short number; anything longer is not one.
constexpr DWORD kMaxZoomRecordBytes = 64;

std::string last_error_text() {
  return hresult_text(HRESULT_FROM_WIN32(GetLastError()));
}

// The content of a file of at most `limit` bytes; nothing when it is missing, unreadable or
// longer.
std::optional<std::string> read_small_file(const std::filesystem::path& path, DWORD limit) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string content(limit + 1, '\0');
  DWORD got = 0;
  const BOOL read = ReadFile(file, content.data(), limit + 1, &got, nullptr);
  CloseHandle(file);
  if (!read || got > limit) return std::nullopt;
  content.resize(got);
  return content;
}

// Puts `content` in place of the file at `path` all at once: it goes into a new file beside it,
// which then replaces the old one, so that the next start finds the old content or the new and
// never a part. On failure the old file stays as it was.
Result<void> replace_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::path temporary = path;
  temporary += L".new";
  const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return fail("cannot create " + text_of(temporary.wstring()) + ": " + last_error_text());
  }
  DWORD written = 0;
  bool done =
      WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
      written == content.size() && FlushFileBuffers(file);
  std::string error = done ? std::string() : last_error_text();
  CloseHandle(file);
  if (done && !MoveFileExW(temporary.c_str(), path.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    done = false;
    error = last_error_text();
  }
  if (!done) {
    DeleteFileW(temporary.c_str());
    return fail("cannot write " + text_of(path.wstring()) + ": " + error);
  }
  return {};
}

// What a script that threw says of itself, as far as the engine tells.
std::string script_exception_text(ICoreWebView2ExecuteScriptResult* outcome) {
  ComPtr<ICoreWebView2ScriptException> exception;
  LPWSTR raw = nullptr;
  if (FAILED(outcome->get_Exception(exception.put())) || !exception ||
      FAILED(exception->get_Message(&raw))) {
    return "an exception";
  }
  const std::string message = text_of(take_engine_string(raw));
  return message.empty() ? "an exception" : message;
}

// How the page's process failed, in the platform's words.
WebProcessFailure process_failure(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                  ICoreWebView2ProcessFailedEventArgs* args) {
  WebProcessFailure failure = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE
                                  ? WebProcessFailure::kUnresponsive
                                  : WebProcessFailure::kCrashed;
  COREWEBVIEW2_PROCESS_FAILED_REASON reason{};
  if (const ComPtr<ICoreWebView2ProcessFailedEventArgs2> more =
          query<ICoreWebView2ProcessFailedEventArgs2>(args,
                                                      IID_ICoreWebView2ProcessFailedEventArgs2);
      more && SUCCEEDED(more->get_Reason(&reason))) {
    switch (reason) {
      case COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED:
        failure = WebProcessFailure::kKilled;
        break;
      case COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY:
        failure = WebProcessFailure::kOutOfMemory;
        break;
      case COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE:
        failure = WebProcessFailure::kUnresponsive;
        break;
      default:
        break;
    }
  }
  return failure;
}

}  // namespace

std::string text_of(std::wstring_view text) {
  Result<std::string> utf8 = narrow(text);
  return utf8 ? std::move(*utf8) : std::string();
}

std::optional<Url> parse(std::wstring_view text) {
  Result<std::string> utf8 = narrow(text);
  if (!utf8) return std::nullopt;
  return Url::parse(*utf8);
}

WebView2View::WebView2View(Engine& engine, Win32Window& window, WebViewDescription description)
    : engine_(engine),
      window_(window),
      description_(std::move(description)),
      self_(std::make_shared<WebView2View*>(this)) {
  if (!engine_.environment()) engine_.waiting_.push_back(self_);
  window_.set_client_area_listener([this](Win32Window::ClientArea area) {
    fit_to_window();
    // A minimised window's page is hidden, as a browser's background tab is: the engine then
    // tells the page (document.hidden) and slows its timers.
    if (controller_) controller_->put_IsVisible(area.minimized ? FALSE : TRUE);
  });
  window_.set_keyboard_focus_listener([this] { move_focus_inside(); });
  window_.add_event_listener([alive = std::weak_ptr<WebView2View*>(self_)](WindowEvent event) {
    const std::shared_ptr<WebView2View*> view = alive.lock();
    // Closed already: the window's later events find nothing.
    if (!view || *view == nullptr) return;
    WebView2View& self = **view;
    switch (event.kind) {
      case WindowEvent::Kind::Moved:
        // The engine places its own pop-up surfaces (menus, pickers) by the window's position.
        if (self.controller_) self.controller_->NotifyParentWindowPositionChanged();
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
  window_.set_keyboard_focus_listener(nullptr);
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
  for (Frame& frame : std::exchange(frames_, {})) {
    for (const std::function<void()>& remove : frame.handler_removals) remove();
  }
  for (const std::function<void()>& remove : std::exchange(handler_removals_, {})) remove();
  if (controller_) controller_->Close();
  web_view_.reset();
  controller_.reset();
  environment_.reset();
  // Whoever waits for a script's end is told, as for a window closed before it ran.
  for (auto& [number, done] : std::exchange(scripts_running_, {})) {
    done(fail("window `" + std::string(label()) + "` is closed"));
  }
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
  if (!popup_) restore_zoom();
  controller_->put_IsVisible(IsIconic(window_.hwnd()) ? FALSE : TRUE);
  // The window may have had the focus since before there was a web view to give it to.
  if (window_.has_keyboard_focus()) move_focus_inside();
  apply_settings();
  add_handlers();
  if (!popup_) add_resource_handlers();
  add_scripts();
  return S_OK;
}

// Every setting the window relies on is set here, whatever the engine's default, so that a
// runtime whose defaults change changes nothing.
void WebView2View::apply_settings() {
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(web_view_->get_Settings(settings.put())) || !settings) return;
  // The portal is a script application, and every call of its pages comes on this channel.
  settings->put_IsScriptEnabled(TRUE);
  settings->put_IsWebMessageEnabled(TRUE);
  // No native object is handed to pages: the message channel is the only way in.
  settings->put_AreHostObjectsAllowed(FALSE);
  // The engine's own dialogs answer what the page's facilities leave to it (beforeunload,
  // prompt) in the window, as a browser does.
  settings->put_AreDefaultScriptDialogsEnabled(TRUE);
  // A load that fails shows the engine's page saying why, rather than a blank window.
  settings->put_IsBuiltInErrorPageEnabled(TRUE);
  // The inspector shows and changes everything the portal holds of the user: off, and with it
  // F12, Ctrl+Shift+I and the menu's "Inspect", unless whoever diagnoses switches it on.
  const Result<std::optional<std::string>> devtools = environment_variable(kDeveloperToolsVariable);
  settings->put_AreDevToolsEnabled(devtools && developer_tools_wanted(*devtools) ? TRUE : FALSE);
  // The engine's menu for editing, links and images; what in it opens windows past the
  // navigation policy is taken out when it is asked for.
  settings->put_AreDefaultContextMenusEnabled(TRUE);
  // The window has no address bar: the address of a link under the pointer tells the user
  // nothing and covers the portal's own corner.
  settings->put_IsStatusBarEnabled(FALSE);
  // Ctrl with +, - and 0 and with the wheel zoom the page, one of the window's actions.
  settings->put_IsZoomControlEnabled(TRUE);
  if (const ComPtr<ICoreWebView2Settings3> keys =
          query<ICoreWebView2Settings3>(settings.get(), IID_ICoreWebView2Settings3)) {
    // The engine's keys are the window's where they match its table, and no others: each key
    // is decided as it comes (accelerator_key_pressed).
    keys->put_AreBrowserAcceleratorKeysEnabled(TRUE);
  }
  if (const ComPtr<ICoreWebView2Settings4> autofill =
          query<ICoreWebView2Settings4>(settings.get(), IID_ICoreWebView2Settings4)) {
    // A portal of personal data on machines that people share: what was typed into its forms,
    // passwords above all, is not kept in the profile to be offered to the next person.
    autofill->put_IsPasswordAutosaveEnabled(FALSE);
    autofill->put_IsGeneralAutofillEnabled(FALSE);
  }
  if (const ComPtr<ICoreWebView2Settings5> pinch =
          query<ICoreWebView2Settings5>(settings.get(), IID_ICoreWebView2Settings5)) {
    // Two fingers on a touch screen magnify, as in every browser.
    pinch->put_IsPinchZoomEnabled(TRUE);
  }
  if (const ComPtr<ICoreWebView2Settings6> swipe =
          query<ICoreWebView2Settings6>(settings.get(), IID_ICoreWebView2Settings6)) {
    // A swipe goes back and forward in the window's history, as Alt+Left and Alt+Right do.
    swipe->put_IsSwipeNavigationEnabled(TRUE);
  }
}

// The engine tells of a key before the page sees it. Its own keys that match the window's table
// are left on: the engine then hands them to the page first and acts only on those the page did
// not cancel, as the table wants. Any other key of the engine's is turned off for this press, so
// that the page still gets it but the engine does nothing with it.
HRESULT WebView2View::accelerator_key_pressed(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  COREWEBVIEW2_KEY_EVENT_KIND kind{};
  UINT key = 0;
  if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) return S_OK;
  if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN &&
      kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) {
    return S_OK;
  }
  const auto held = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
  const KeyPress press = key_press_of(key, held(VK_CONTROL), held(VK_SHIFT), held(VK_MENU),
                                      held(VK_LWIN) || held(VK_RWIN));
  if (engine_may_act_on_key(press)) return S_OK;
  if (const ComPtr<ICoreWebView2AcceleratorKeyPressedEventArgs2> more =
          query<ICoreWebView2AcceleratorKeyPressedEventArgs2>(
              args, IID_ICoreWebView2AcceleratorKeyPressedEventArgs2)) {
    more->put_IsBrowserAcceleratorKeyEnabled(FALSE);
  }
  return S_OK;
}

void WebView2View::fit_to_window() {
  if (!controller_ || window_.hwnd() == nullptr) return;
  RECT client{};
  GetClientRect(window_.hwnd(), &client);
  controller_->put_Bounds(client);
}

void WebView2View::move_focus_inside() {
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebView2View::add_scripts() {
  // One script, in order: the engine promises no order among scripts added one by one, and the
  // facilities' scripts use the entry point that the first one installs.
  std::vector<std::string> scripts = engine_.app().frame_scripts();
  // The engine runs these in every frame; the guard keeps them to the top-level document.
  for (const std::string& script : description_.top_level_document_scripts) {
    scripts.push_back(top_level_only(script));
  }
  if (scripts.empty()) {
    navigate_to_start();
    return;
  }
  const Result<std::wstring> source = wide(document_start_script(scripts));
  auto added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                            HRESULT, LPCWSTR>(
      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
      [alive = std::weak_ptr<WebView2View*>(self_)](HRESULT result, LPCWSTR) {
        const std::shared_ptr<WebView2View*> view = alive.lock();
        if (!view || *view == nullptr) return S_OK;
        if (FAILED(result)) {
          // Without its page scripts the pages would run without the platform: nothing loads.
          (*view)->start_failed("a page script cannot be added to the web view: " +
                                hresult_text(result));
          return S_OK;
        }
        (*view)->navigate_to_start();
        return S_OK;
      });
  if (!source ||
      FAILED(web_view_->AddScriptToExecuteOnDocumentCreated(source->c_str(), added.get()))) {
    start_failed("a page script cannot be added to the web view");
  }
}

void WebView2View::navigate_to_start() {
  if (popup_) {
    // Handed over as the new window, the engine loads the pop-up's page itself.
    if (ready_ && std::exchange(ready_, nullptr)(web_view_.get())) add_resource_handlers();
    return;
  }
  if (Result<void> loaded = load_url(description_.start_url); !loaded) {
    engine_.app().fail_running("the start page cannot be loaded: " + loaded.error());
  }
}

void WebView2View::restore_zoom() {
  const std::optional<std::string> name = zoom_record_file_name(window_.label());
  if (!name) return;
  zoom_file_ = description_.data_directory / *name;
  kept_zoom_.emplace(read_small_file(zoom_file_, kMaxZoomRecordBytes));
  // Before the first page, which then lays out at the kept size at once.
  if (kept_zoom_->level() != 1.0) controller_->put_ZoomFactor(kept_zoom_->level());
}

// Whatever changed it (the engine's own zoom keys, the wheel): the level the window comes back
// at.
void WebView2View::zoom_changed() {
  double level = 1.0;
  if (!controller_ || FAILED(controller_->get_ZoomFactor(&level))) return;
  const std::optional<std::string> record = kept_zoom_->change_to(level);
  if (!record) return;
  // Only the next start is the poorer for a failure: the window zooms on as asked.
  if (const Result<void> written = replace_file(zoom_file_, *record); !written) {
    const std::string line = "quorvane-native: the zoom is not kept: " + written.error() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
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
  auto& removals = handler_removals_;
  listen<ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs*>(
      controller_.get(), &ICoreWebView2Controller::add_AcceleratorKeyPressed,
      &ICoreWebView2Controller::remove_AcceleratorKeyPressed,
      IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
      [alive](ICoreWebView2Controller*,
              ICoreWebView2AcceleratorKeyPressedEventArgs* args) -> HRESULT {
        const std::shared_ptr<WebView2View*> view = alive.lock();
        if (!view || *view == nullptr) return S_OK;
        return (*view)->accelerator_key_pressed(args);
      },
      removals);
  if (kept_zoom_) {
    listen<ICoreWebView2Controller*, IUnknown*>(
        controller_.get(), &ICoreWebView2Controller::add_ZoomFactorChanged,
        &ICoreWebView2Controller::remove_ZoomFactorChanged,
        IID_ICoreWebView2ZoomFactorChangedEventHandler,
        [alive](ICoreWebView2Controller*, IUnknown*) -> HRESULT {
          const std::shared_ptr<WebView2View*> view = alive.lock();
          if (view && *view != nullptr) (*view)->zoom_changed();
          return S_OK;
        },
        removals);
  }
  listen<ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
      core, &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
      IID_ICoreWebView2NavigationStartingEventHandler, on(&WebView2View::navigation_starting),
      removals);
  listen<ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
      core, &ICoreWebView2::add_FrameNavigationStarting,
      &ICoreWebView2::remove_FrameNavigationStarting,
      IID_ICoreWebView2NavigationStartingEventHandler, on(&WebView2View::frame_navigation_starting),
      removals);
  listen<ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*>(
      core, &ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted,
      IID_ICoreWebView2NavigationCompletedEventHandler, on(&WebView2View::navigation_completed),
      removals);
  listen<ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>(
      core, &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
      IID_ICoreWebView2NewWindowRequestedEventHandler, on(&WebView2View::new_window_requested),
      removals);
  listen<ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>(
      core, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
      IID_ICoreWebView2ProcessFailedEventHandler, on(&WebView2View::process_failed), removals);
  // The top-level document's calls; each frame's come on the frame's own channel.
  listen<ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>(
      core, &ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [alive](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        const std::shared_ptr<WebView2View*> view = alive.lock();
        if (!view || *view == nullptr) return S_OK;
        return (*view)->web_message_received(args, {});
      },
      removals);
  const ComPtr<ICoreWebView2_4> core4 = query<ICoreWebView2_4>(core, IID_ICoreWebView2_4);
  listen<ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs*>(
      core4.get(), &ICoreWebView2_4::add_FrameCreated, &ICoreWebView2_4::remove_FrameCreated,
      IID_ICoreWebView2FrameCreatedEventHandler,
      [alive](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) -> HRESULT {
        const std::shared_ptr<WebView2View*> view = alive.lock();
        if (view && *view != nullptr) (*view)->frame_created(args);
        return S_OK;
      },
      removals);
  if (popup_) {
    // A browser's pop-up is named after its page, and closes when its page closes it.
    listen<ICoreWebView2*, IUnknown*>(
        core, &ICoreWebView2::add_DocumentTitleChanged, &ICoreWebView2::remove_DocumentTitleChanged,
        IID_ICoreWebView2DocumentTitleChangedEventHandler,
        [alive](ICoreWebView2* sender, IUnknown*) -> HRESULT {
          const std::shared_ptr<WebView2View*> view = alive.lock();
          LPWSTR title = nullptr;
          if (!view || *view == nullptr || FAILED(sender->get_DocumentTitle(&title))) {
            return S_OK;
          }
          (*view)->window_.set_title(text_of(take_engine_string(title)));
          return S_OK;
        },
        removals);
    listen<ICoreWebView2*, IUnknown*>(
        core, &ICoreWebView2::add_WindowCloseRequested, &ICoreWebView2::remove_WindowCloseRequested,
        IID_ICoreWebView2WindowCloseRequestedEventHandler,
        [alive](ICoreWebView2*, IUnknown*) -> HRESULT {
          const std::shared_ptr<WebView2View*> view = alive.lock();
          if (view && *view != nullptr && (*view)->window_.hwnd() != nullptr) {
            PostMessageW((*view)->window_.hwnd(), WM_CLOSE, 0, 0);
          }
          return S_OK;
        },
        removals);
  }
  listen<ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*>(
      core4.get(), &ICoreWebView2_4::add_DownloadStarting,
      &ICoreWebView2_4::remove_DownloadStarting, IID_ICoreWebView2DownloadStartingEventHandler,
      on(&WebView2View::download_starting), removals);
  const ComPtr<ICoreWebView2_11> core11 = query<ICoreWebView2_11>(core, IID_ICoreWebView2_11);
  listen<ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs*>(
      core11.get(), &ICoreWebView2_11::add_ContextMenuRequested,
      &ICoreWebView2_11::remove_ContextMenuRequested,
      IID_ICoreWebView2ContextMenuRequestedEventHandler, on(&WebView2View::context_menu_requested),
      removals);
}

void WebView2View::frame_created(ICoreWebView2FrameCreatedEventArgs* args) {
  ComPtr<ICoreWebView2Frame> created;
  if (closed_ || FAILED(args->get_Frame(created.put())) || !created) return;
  // An engine too old for a frame's own channel: its frames' calls go unanswered.
  const ComPtr<ICoreWebView2Frame2> frame =
      query<ICoreWebView2Frame2>(created.get(), IID_ICoreWebView2Frame2);
  if (!frame) return;
  const std::weak_ptr<WebView2View*> alive = self_;
  Frame entry{frame, {}};
  listen<ICoreWebView2Frame*, ICoreWebView2WebMessageReceivedEventArgs*>(
      frame.get(), &ICoreWebView2Frame2::add_WebMessageReceived,
      &ICoreWebView2Frame2::remove_WebMessageReceived,
      IID_ICoreWebView2FrameWebMessageReceivedEventHandler,
      [alive, frame](ICoreWebView2Frame*,
                     ICoreWebView2WebMessageReceivedEventArgs* message) -> HRESULT {
        const std::shared_ptr<WebView2View*> view = alive.lock();
        if (!view || *view == nullptr) return S_OK;
        return (*view)->web_message_received(message, frame);
      },
      entry.handler_removals);
  listen<ICoreWebView2Frame*, IUnknown*>(
      static_cast<ICoreWebView2Frame*>(frame.get()), &ICoreWebView2Frame::add_Destroyed,
      &ICoreWebView2Frame::remove_Destroyed, IID_ICoreWebView2FrameDestroyedEventHandler,
      [alive](ICoreWebView2Frame* sender, IUnknown*) -> HRESULT {
        const std::shared_ptr<WebView2View*> view = alive.lock();
        if (view && *view != nullptr) (*view)->frame_destroyed(sender);
        return S_OK;
      },
      entry.handler_removals);
  // Frames inside this one are told here, not by the web view.
  listen<ICoreWebView2Frame*, ICoreWebView2FrameCreatedEventArgs*>(
      query<ICoreWebView2Frame7>(frame.get(), IID_ICoreWebView2Frame7).get(),
      &ICoreWebView2Frame7::add_FrameCreated, &ICoreWebView2Frame7::remove_FrameCreated,
      IID_ICoreWebView2FrameChildFrameCreatedEventHandler,
      [alive](ICoreWebView2Frame*, ICoreWebView2FrameCreatedEventArgs* child) -> HRESULT {
        const std::shared_ptr<WebView2View*> view = alive.lock();
        if (view && *view != nullptr) (*view)->frame_created(child);
        return S_OK;
      },
      entry.handler_removals);
  frames_.push_back(std::move(entry));
}

void WebView2View::frame_destroyed(ICoreWebView2Frame* frame) {
  for (auto it = frames_.begin(); it != frames_.end(); ++it) {
    if (!it->frame || static_cast<ICoreWebView2Frame*>(it->frame.get()) != frame) continue;
    // Removed after this event is over: the engine is still calling the handler being removed.
    later([removals = std::move(it->handler_removals), frame = std::move(it->frame)] {
      for (const std::function<void()>& remove : removals) remove();
    });
    frames_.erase(it);
    return;
  }
}

HRESULT WebView2View::web_message_received(ICoreWebView2WebMessageReceivedEventArgs* args,
                                           ComPtr<ICoreWebView2Frame2> frame) {
  // The sender is the engine's to name: the address of the document that posted.
  LPWSTR raw_source = nullptr;
  LPWSTR raw_message = nullptr;
  std::string source;
  std::string message;
  if (SUCCEEDED(args->get_Source(&raw_source))) source = text_of(take_engine_string(raw_source));
  if (SUCCEEDED(args->get_WebMessageAsJson(&raw_message))) {
    message = text_of(take_engine_string(raw_message));
  }
  // A command may pump messages (the system shell's open does) or take its time, neither of
  // which the engine allows inside its event: it runs once the event is over.
  later([alive = std::weak_ptr<WebView2View*>(self_), source = std::move(source),
         message = std::move(message), frame = std::move(frame)]() mutable {
    const std::shared_ptr<WebView2View*> view = alive.lock();
    if (view && *view != nullptr)
      (*view)->answer_web_message(std::move(source), std::move(message), frame);
  });
  return S_OK;
}

void WebView2View::answer_web_message(std::string source, std::string message,
                                      const ComPtr<ICoreWebView2Frame2>& frame) {
  nlohmann::json id;
  const Result<WebMessageCall> call = read_web_message(message, id);
  IpcResponse response{400, {}, call ? std::string() : call.error(), {}};
  if (call) {
    const std::string origin = caller_origin(source, call->claimed_origin);
    const std::optional<std::string> top_level = current_url();
    IpcRequest request;
    request.method = "POST";
    request.origin = origin;
    request.read_body = [&call]() -> std::optional<std::string> {
      if (call->args.size() > kMaxCallArgumentsBytes) return std::nullopt;
      return call->args;
    };
    request.window_label = window_.label();
    request.webview_label = label();
    if (top_level) request.top_level_url = *top_level;
    response = engine_.app().call_command(call->command, request);
    // The command may have closed this web view (a session cleared, the window gone).
    if (closed_) return;
  }
  const Result<std::wstring> answer = wide(web_message_answer(id, response));
  if (!answer) return;
  if (frame) {
    frame->PostWebMessageAsJson(answer->c_str());
  } else if (web_view_) {
    web_view_->PostWebMessageAsJson(answer->c_str());
  }
}

HRESULT WebView2View::navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR raw = nullptr;
  UINT64 id = 0;
  const bool has_id = SUCCEEDED(args->get_NavigationId(&id));
  if (FAILED(args->get_Uri(&raw))) return S_OK;
  const std::optional<Url> url = parse(take_engine_string(raw));
  const auto cancel = [&] {
    args->put_Cancel(TRUE);
    if (has_id) cancelled_.insert(id);
  };
  // A URL the shell cannot read is one it cannot judge: refused, and nothing else happens.
  if (!url) {
    cancel();
    return S_OK;
  }
  // The engine's own back and forward keys and buttons step through the history; a step never
  // lands on a built-in page (the loader, the page-stopped page) that the portal has left behind.
  COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
  if (const ComPtr<ICoreWebView2NavigationStartingEventArgs3> with_kind =
          query<ICoreWebView2NavigationStartingEventArgs3>(
              args, IID_ICoreWebView2NavigationStartingEventArgs3);
      with_kind && SUCCEEDED(with_kind->get_NavigationKind(&kind)) &&
      kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD && !may_step_history_to(*url)) {
    cancel();
    return S_OK;
  }
  // Asked before the request leaves, redirects included: the engine holds the navigation until
  // every handler of this event has returned. The document rules stop a load they do not admit
  // whatever the hook says; the stopped load is then put to the hook as a refused one, whose
  // after_cancel runs as usual.
  const bool admitted = !description_.document_rules ||
                        admits_top_level_document(*description_.document_rules, url->href());
  if (description_.navigation_hook) {
    NavigationResponse response = description_.navigation_hook(*url);
    if (!admitted || response.verdict == NavigationVerdict::kCancel) {
      cancel();
      if (response.verdict == NavigationVerdict::kCancel) later(std::move(response.after_cancel));
      return S_OK;
    }
  } else if (!admitted) {
    cancel();
    return S_OK;
  }
  // The engine's Source moves only when the new document commits; until then the load under way
  // is the top-level document's URL for whoever asks (redirects keep the navigation's id).
  if (has_id) loading_ = Loading{id, url->href()};
  // A redirect goes on with the load that has started already.
  BOOL redirected = FALSE;
  if (SUCCEEDED(args->get_IsRedirected(&redirected)) && redirected) return S_OK;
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
  UINT64 id = 0;
  const bool has_id = SUCCEEDED(args->get_NavigationId(&id));
  // An older load that ends after a newer one started leaves the newer one under way.
  if (loading_ && (!has_id || id == loading_->id)) loading_.reset();
  // A load this binding stopped never was the page's: nothing finished.
  if (has_id && cancelled_.erase(id) > 0) return S_OK;
  if (!description_.page_load_hook) return S_OK;
  const std::optional<std::string> shown = committed_url();
  if (!shown) return S_OK;
  if (const std::optional<Url> url = Url::parse(*shown)) {
    description_.page_load_hook(window_, *url, PageLoadEvent::kFinished);
  }
  return S_OK;
}

HRESULT WebView2View::process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      // Every web view of the environment has gone with it: nothing is left to show.
      later([app = &engine_.app()] {
        app->fail_running("the WebView2 runtime has ended unexpectedly");
      });
      return S_OK;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      break;
    default:
      // A frame's, a helper's or the graphics process: the engine carries on without it.
      return S_OK;
  }
  if (popup_) {
    // A pop-up whose page has gone is closed, as a browser's crashed pop-up would be dismissed.
    if (window_.hwnd() != nullptr) PostMessageW(window_.hwnd(), WM_CLOSE, 0, 0);
    return S_OK;
  }
  if (!description_.web_process_failure_hook) return S_OK;
  const WebProcessFailure failure = process_failure(kind, args);
  // The hook loads a page, which the engine does not allow inside its event.
  later([alive = std::weak_ptr<WebView2View*>(self_), failure] {
    const std::shared_ptr<WebView2View*> view = alive.lock();
    if (!view || *view == nullptr) return;
    (*view)->description_.web_process_failure_hook((*view)->window_, failure);
  });
  return S_OK;
}

// The engine builds the menu for what was clicked; the window keeps of it what the shared rule
// keeps, by the items' unlocalized names, so that both engines offer the same.
HRESULT WebView2View::context_menu_requested(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComPtr<ICoreWebView2ContextMenuItemCollection> menu;
  if (FAILED(args->get_MenuItems(menu.put())) || !menu) return S_OK;
  ContextMenuRules rules;
  const Result<std::optional<std::string>> devtools = environment_variable(kDeveloperToolsVariable);
  rules.developer_tools = devtools && developer_tools_wanted(*devtools);
  ComPtr<ICoreWebView2ContextMenuTarget> target;
  if (description_.download_hook && SUCCEEDED(args->get_ContextMenuTarget(target.put())) &&
      target) {
    BOOL has_link = FALSE;
    BOOL has_source = FALSE;
    LPWSTR raw = nullptr;
    if (SUCCEEDED(target->get_HasLinkUri(&has_link)) && has_link) {
      target->get_LinkUri(&raw);
    } else if (SUCCEEDED(target->get_HasSourceUri(&has_source)) && has_source) {
      target->get_SourceUri(&raw);
    }
    const std::optional<Url> url = raw != nullptr ? parse(take_engine_string(raw)) : std::nullopt;
    if (url) {
      // Asked as the download itself will be: for the document this web view shows.
      Initiator initiator;
      if (const std::optional<std::string> shown = committed_url()) initiator = Url::parse(*shown);
      rules.may_save =
          description_.download_hook(*url, initiator).verdict == DownloadVerdict::kSave;
    }
  }
  UINT32 count = 0;
  if (FAILED(menu->get_Count(&count))) return S_OK;
  std::vector<ContextMenuItem> kinds(count, ContextMenuItem::kOther);
  for (UINT32 i = 0; i < count; ++i) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    if (FAILED(menu->GetValueAtIndex(i, item.put())) || !item) continue;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    if (SUCCEEDED(item->get_Kind(&kind)) && kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) {
      kinds[i] = ContextMenuItem::kSeparator;
      continue;
    }
    LPWSTR raw_name = nullptr;
    if (SUCCEEDED(item->get_Name(&raw_name))) {
      kinds[i] = context_menu_item_named(text_of(take_engine_string(raw_name)));
    }
  }
  const std::vector<bool> kept = context_menu_items_kept(kinds, rules);
  // From the end, so that the indices still to come stay where they were.
  for (UINT32 i = count; i-- > 0;) {
    if (!kept[i]) menu->RemoveValueAtIndex(i);
  }
  return S_OK;
}

void WebView2View::evaluate_script(std::string script, std::function<void(Result<void>)> done) {
  if (!done) done = [](Result<void>) {};
  if (closed_ || !web_view_) {
    done(fail("window `" + std::string(label()) + "` is closed"));
    return;
  }
  Result<std::wstring> source = wide(script);
  if (!source) {
    done(fail("the script is not valid text: " + source.error()));
    return;
  }
  // Kept here until the engine answers, so that a web view closed meanwhile answers instead.
  const unsigned number = next_script_++;
  scripts_running_.emplace(number, std::move(done));
  const auto finish = [alive = std::weak_ptr<WebView2View*>(self_), number](Result<void> outcome) {
    const std::shared_ptr<WebView2View*> view = alive.lock();
    if (!view || *view == nullptr) return;
    const auto waiting = (*view)->scripts_running_.find(number);
    if (waiting == (*view)->scripts_running_.end()) return;
    const std::function<void(Result<void>)> answer = std::move(waiting->second);
    (*view)->scripts_running_.erase(waiting);
    answer(std::move(outcome));
  };
  HRESULT started = E_NOINTERFACE;
  // Where the engine can say so, a script that throws is told apart from one that ran.
  if (const ComPtr<ICoreWebView2_21> with_result =
          query<ICoreWebView2_21>(web_view_.get(), IID_ICoreWebView2_21)) {
    auto finished = make_handler<ICoreWebView2ExecuteScriptWithResultCompletedHandler, HRESULT,
                                 ICoreWebView2ExecuteScriptResult*>(
        IID_ICoreWebView2ExecuteScriptWithResultCompletedHandler,
        [finish](HRESULT result, ICoreWebView2ExecuteScriptResult* outcome) {
          BOOL succeeded = FALSE;
          if (FAILED(result)) {
            finish(fail("the script cannot be run: " + hresult_text(result)));
          } else if (outcome != nullptr && SUCCEEDED(outcome->get_Succeeded(&succeeded)) &&
                     !succeeded) {
            finish(fail("the script threw: " + script_exception_text(outcome)));
          } else {
            finish({});
          }
          return S_OK;
        });
    started = with_result->ExecuteScriptWithResult(source->c_str(), finished.get());
  } else {
    auto finished = make_handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
        IID_ICoreWebView2ExecuteScriptCompletedHandler, [finish](HRESULT result, LPCWSTR) {
          finish(FAILED(result)
                     ? Result<void>(fail("the script cannot be run: " + hresult_text(result)))
                     : Result<void>());
          return S_OK;
        });
    started = web_view_->ExecuteScript(source->c_str(), finished.get());
  }
  // Not taken: the engine will not call back, so the caller hears it now.
  if (FAILED(started)) finish(fail("the script cannot be run: " + hresult_text(started)));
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

}  // namespace qv::platform::win32::webview2
