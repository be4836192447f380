// The WebView2 environment of the application and the factory of its web views.
#include "platform/win32/webview2/environment.h"

#include "platform/win32/webview2/web_view_host.h"

namespace qv::platform::win32::webview2 {
namespace {

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);

constexpr wchar_t kLoaderFile[] = L"WebView2Loader.dll";

}  // namespace

// Loads the loader, finds its entry point and asks for the environment. Success means only that
// the request was accepted: the environment itself, or its failure, arrives later in
// environment_created.
Result<void> Engine::start(const std::filesystem::path& user_data_folder) {
  Result<std::filesystem::path> program = app_.system().executable_path();
  if (!program) return fail(std::move(program.error()));
  // A full path, so that the loader is taken from the program's own folder and not looked for
  // along the DLL search path.
  const std::filesystem::path loader_path = program->parent_path() / kLoaderFile;
  loader_ = LoadLibraryW(loader_path.c_str());
  if (loader_ == nullptr) {
    return fail("the WebView2 loader " + text_of(loader_path.wstring()) +
                " cannot be loaded: " + system_error_text(GetLastError()));
  }
  const FARPROC entry = GetProcAddress(loader_, "CreateCoreWebView2EnvironmentWithOptions");
  if (entry == nullptr) return fail("the WebView2 loader has no environment entry point");
  // Cast by way of a plain function pointer, which GCC accepts without its warning about
  // incompatible function types.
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
  // The null browser folder selects the WebView2 runtime installed on the machine rather than one
  // shipped with the program.
  const HRESULT result = create(nullptr, user_data_folder.c_str(), options.get(), done.get());
  if (FAILED(result)) {
    return fail("the WebView2 runtime cannot be started: " + hresult_text(result));
  }
  // Set only once the request is accepted, so after a failed start the next call of make tries
  // again.
  started_ = true;
  return {};
}

// The end of what start began. No caller is left to take an error, so failures go to the
// application through fail_running, and the engine is answered S_OK either way. A success code
// without an environment is reported as E_UNEXPECTED.
HRESULT Engine::environment_created(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    app_.fail_running("the WebView2 runtime cannot be started: " +
                      hresult_text(FAILED(result) ? result : E_UNEXPECTED));
    return S_OK;
  }
  // The engine only lends the pointer for this call, so a reference of our own is needed to keep
  // it.
  environment_ = retained(environment);
  // Views made before now queued themselves in their constructor. The list is moved out first, so
  // the loop does not walk a member that could change under it.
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

// A view takes one of two ways to its environment. The first window's view is made while the
// environment is still being created, so it is returned unattached and environment_created
// attaches it; a view made later is attached here, and a failure comes back as this call's error.
Result<std::unique_ptr<WebView>> Engine::make(Win32Window& window, WebViewDescription description) {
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

WebViewFactory web_views(ApplicationCore& app, HICON default_icon) {
  // Shared because the factory may be copied: all copies use this one engine, and with it one
  // environment, and the last copy to go releases the factory's hold on it.
  auto engine = std::make_shared<Engine>(app, default_icon);
  return [engine](Win32Window& window, WebViewDescription description) {
    return engine->make(window, std::move(description));
  };
}

}  // namespace qv::platform::win32::webview2
