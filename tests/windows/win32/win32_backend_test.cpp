// The Win32 backend's parts that need no display, on Wine's null driver: the program's icon, the
// taskbar overlay (through a recording taskbar: Wine's own does nothing), the application's run
// and its end, and a window that cannot get its web view.
#include <gtest/gtest.h>
#include <windows.h>
#include <shobjidl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/main_thread_call.h"
#include "platform/win32/icons.h"
#include "platform/main_thread_queue.h"
#include "platform/win32/taskbar_overlay.h"
#include "platform/win32/toolkit_delegate.h"
#include "platform/win32/window.h"
#include "shell/notifications/badge.h"
#include "shell/config.h"
#include "test_web_view.h"

namespace {

using namespace qv;
using namespace qv::platform;
using namespace qv::platform::win32;

// COM interfaces are released through Release(), never deleted through a base pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// Every overlay call, with the icon's pixels read during the call: the icon is the caller's and
// goes once the call returns.
class RecordingTaskbar final : public ITaskbarList4 {
 public:
  struct Call {
    HWND window;
    bool icon_given;
    std::optional<RgbaImage> pixels;
    bool description_given;
  };
  std::vector<Call> calls;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE HrInit() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND, ULONGLONG, ULONGLONG) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND, TBPFLAG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND window, HICON icon, LPCWSTR description) override {
    calls.push_back({window, icon != nullptr, icon != nullptr ? icon_pixels(icon) : std::nullopt,
                     description != nullptr});
    // What the real taskbar answers before its button exists; the platform goes on regardless.
    return E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTabProperties(HWND, STPFLAG) override { return E_NOTIMPL; }
};
#pragma GCC diagnostic pop

RgbaImage badge_picture(std::string_view text) {
  const BadgeImage image = render_badge_image(text);
  return {kBadgeSize, kBadgeSize, std::vector<std::uint8_t>(image.begin(), image.end())};
}

WindowDescription main_window() {
  return {"main", "Кворвейн (0.1.9)", {1280, 800}, {1024, 640}};
}

TEST(Win32Overlay, TheTaskbarGetsTheBadgesPixelsWithoutDescriptionAndNullToRemove) {
  RecordingTaskbar taskbar;
  Result<std::unique_ptr<Win32Window>> window =
      Win32Window::create(main_window(), {nullptr, &taskbar, {}});
  ASSERT_TRUE(window) << window.error();

  for (const std::string_view text : {"7", "42", "99+"}) {
    const BadgeImage badge = render_badge_image(text);
    ASSERT_TRUE((*window)->set_overlay_icon(badge)) << text;
    ASSERT_FALSE(taskbar.calls.empty());
    const RecordingTaskbar::Call& call = taskbar.calls.back();
    EXPECT_EQ(call.window, (*window)->hwnd());
    EXPECT_TRUE(call.icon_given);
    EXPECT_FALSE(call.description_given);
    ASSERT_TRUE(call.pixels) << "the icon's bitmaps cannot be read";
    EXPECT_TRUE(*call.pixels == badge_picture(text)) << "the icon differs from the badge " << text;
  }

  // Twice: removing what is gone already is harmless.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE((*window)->remove_overlay_icon());
    EXPECT_EQ(taskbar.calls.back().window, (*window)->hwnd());
    EXPECT_FALSE(taskbar.calls.back().icon_given);
    EXPECT_FALSE(taskbar.calls.back().description_given);
  }
  EXPECT_EQ(taskbar.calls.size(), 5u);
}

TEST(Win32Icons, TheProgramsIconIsResource32512AtTheLargeIconSize) {
  const std::optional<RgbaImage> icon = read_default_window_icon();
  ASSERT_TRUE(icon) << "resource 32512 cannot be read";
  EXPECT_EQ(icon->width, icon_load_size(GetSystemMetrics(SM_CXICON)));
  EXPECT_EQ(icon->height, icon_load_size(GetSystemMetrics(SM_CYICON)));
  // The application icon has transparent corners and opaque pixels: its alpha came through.
  bool transparent = false;
  bool opaque = false;
  for (std::size_t i = 3; i < icon->pixels.size(); i += 4) {
    transparent = transparent || icon->pixels[i] == 0;
    opaque = opaque || icon->pixels[i] == 255;
  }
  EXPECT_TRUE(transparent && opaque);
  // A module without such a resource gives nothing.
  EXPECT_FALSE(read_icon_resource(GetModuleHandleW(L"kernel32.dll"), kProgramIconResource, 32, 32));
}

TEST(Win32Icons, APictureMadeIntoAnIconReadsBackPixelForPixel) {
  // Straight alpha, with colour under partly transparent pixels, which premultiplying would change.
  RgbaImage picture{3, 2, {255, 0,  0,  255, 0,   255, 0,  128, 0,   0,   255, 1,  //
                           10,  20, 30, 0,   200, 100, 50, 64,  255, 255, 255, 255}};
  picture.pixels[12 + 0] = 0;  // a fully transparent pixel carries no colour
  picture.pixels[12 + 1] = 0;
  picture.pixels[12 + 2] = 0;
  const IconHandle icon = icon_from_rgba(picture.pixels, picture.width, picture.height);
  ASSERT_TRUE(icon);
  const std::optional<RgbaImage> back = icon_pixels(icon.get());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, picture.pixels);
  EXPECT_FALSE(icon_from_rgba(picture.pixels, 4, 2)) << "a buffer that does not fit the size";
}

// A window whose web view cannot be made: the application refuses it and leaves no window.
TEST(Win32Application, AWindowWithoutItsWebViewIsNotLeftBehind) {
  struct Case {
    const char* name;
    WebViewFactory factory;
    std::string error;
  } cases[] = {
      {"no engine", nullptr, "this build has no web view engine"},
      {"engine fails",
       [](Win32Window&, WebViewDescription) -> Result<std::unique_ptr<WebView>> {
         return fail("the engine is missing");
       },
       "the engine is missing"},
  };
  for (Case& c : cases) {
    Result<std::unique_ptr<ApplicationCore>> app = create_application(
        ApplicationAssembly{}, load_shell_config(std::nullopt), std::move(c.factory));
    ASSERT_TRUE(app) << app.error();
    Result<Window*> window = (*app)->create_window(main_window(), {});
    ASSERT_FALSE(window) << c.name;
    EXPECT_EQ(window.error(), c.error) << c.name;
    EXPECT_EQ((*app)->find_window("main"), nullptr) << c.name;
    EXPECT_EQ(FindWindowW(L"QuorvaneWindow", nullptr), nullptr) << c.name;
  }
}

// The process's application user model ID, by which the taskbar groups the program's windows with
// the installers' shortcut: the identifier as it is, set before the application's first window
// (which takes the process's ID when it is made); an identifier Windows would refuse fails the
// start before any window. Wine 8 keeps no such ID (its setter answers S_OK and forgets, its getter
// answers E_NOTIMPL), so the calls are also recorded on their way to the system: this program's
// import of SetCurrentProcessExplicitAppUserModelID is pointed at a recorder that passes each on.
// A window-creation hook notes how many IDs had been set as each window is made.
using SetAppIdFunction = HRESULT(WINAPI*)(PCWSTR);
SetAppIdFunction system_set_app_id = nullptr;
std::vector<std::wstring> ids_set;
std::vector<std::size_t> ids_set_at_window_creation;

HRESULT WINAPI record_set_app_id(PCWSTR id) {
  ids_set.emplace_back(id != nullptr ? id : L"(null)");
  return system_set_app_id(id);
}

// This program's import address table entry for shell32's function `name`.
void** shell32_import(const char* name) {
  auto* base = reinterpret_cast<std::uint8_t*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* module =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       module->Name != 0; ++module) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + module->Name), "shell32.dll") != 0) continue;
    const auto* names =
        reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), name) == 0) {
        return reinterpret_cast<void**>(&slots->u1.Function);
      }
    }
  }
  return nullptr;
}

// Points the import at `replacement` for the object's life; the old target is given back.
class ImportRedirect {
 public:
  ImportRedirect(void** slot, void* replacement) : slot_(slot) {
    DWORD protection = 0;
    VirtualProtect(slot_, sizeof(void*), PAGE_READWRITE, &protection);
    previous_ = *slot_;
    *slot_ = replacement;
    VirtualProtect(slot_, sizeof(void*), protection, &protection);
  }
  ~ImportRedirect() {
    DWORD protection = 0;
    VirtualProtect(slot_, sizeof(void*), PAGE_READWRITE, &protection);
    *slot_ = previous_;
    VirtualProtect(slot_, sizeof(void*), protection, &protection);
  }
  void* previous() const { return previous_; }

 private:
  void** slot_;
  void* previous_ = nullptr;
};

// The ID the system keeps for the process; nothing when it has none or keeps none.
std::optional<std::wstring> process_app_user_model_id() {
  PWSTR id = nullptr;
  if (FAILED(GetCurrentProcessExplicitAppUserModelID(&id)) || id == nullptr) return std::nullopt;
  std::wstring text(id);
  CoTaskMemFree(id);
  return text;
}

LRESULT CALLBACK note_window_creation(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND) ids_set_at_window_creation.push_back(ids_set.size());
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST(Win32Application, TheProcessTakesTheIdentifierAsItsAppUserModelIdBeforeAnyWindow) {
  void** slot = shell32_import("SetCurrentProcessExplicitAppUserModelID");
  ASSERT_NE(slot, nullptr) << "the program does not import SetCurrentProcessExplicitAppUserModelID";
  const std::wstring before = L"Test.Before.Application";
  ASSERT_TRUE(SUCCEEDED(SetCurrentProcessExplicitAppUserModelID(before.c_str())));
  const bool system_keeps_id = process_app_user_model_id() == before;
  if (!system_keeps_id) {
    std::printf("SKIPPED: the ID read back from the system (this system keeps none: Wine 8's "
                "GetCurrentProcessExplicitAppUserModelID is a stub); the calls are checked\n");
  }
  ImportRedirect redirect(slot, reinterpret_cast<void*>(&record_set_app_id));
  system_set_app_id = reinterpret_cast<SetAppIdFunction>(redirect.previous());

  const std::string too_long(129, 'q');
  struct Case {
    std::string identifier;
    std::string error;  // empty: the start succeeds with the identifier as the ID
  } cases[] = {
      {"ru.quorvane.portal.desktop", ""},
      {"ru.quorvane portal",
       "the application identifier \"ru.quorvane portal\" cannot be the Windows application user "
       "model ID: it contains a space"},
      {too_long, "the application identifier \"" + too_long +
                     "\" cannot be the Windows application user model ID: it is 129 UTF-16 code "
                     "units long, more than 128"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SUCCEEDED(system_set_app_id(before.c_str())));
    AppConfig config = load_shell_config(std::nullopt);
    config.identifier = c.identifier;
    ids_set.clear();
    ids_set_at_window_creation.clear();
    HHOOK hook = SetWindowsHookExW(WH_CBT, &note_window_creation, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    Result<std::unique_ptr<ApplicationCore>> app =
        create_application(ApplicationAssembly{}, std::move(config), nullptr);
    UnhookWindowsHookEx(hook);
    if (!c.error.empty()) {
      ASSERT_FALSE(app) << c.identifier;
      EXPECT_EQ(app.error(), c.error);
      EXPECT_TRUE(ids_set.empty()) << c.identifier << ": an ID was derived from it";
      EXPECT_TRUE(ids_set_at_window_creation.empty()) << c.identifier << ": a window was made";
      if (system_keeps_id) {
        EXPECT_EQ(process_app_user_model_id(), before) << c.identifier;
      }
      continue;
    }
    ASSERT_TRUE(app) << app.error();
    const std::wstring expected(c.identifier.begin(), c.identifier.end());
    EXPECT_EQ(ids_set, std::vector<std::wstring>{expected});
    ASSERT_FALSE(ids_set_at_window_creation.empty()) << "the application made no window";
    for (const std::size_t set_before_window : ids_set_at_window_creation) {
      EXPECT_EQ(set_before_window, 1u) << "a window was made before the process had its ID";
    }
    if (system_keeps_id) {
      EXPECT_EQ(process_app_user_model_id(), expected);
    }
  }
}

// The program's build: the setup hook's failure ends run() with its text, before any window.
TEST(Win32Application, ASetupFailureEndsTheRunWithItsText) {
  ApplicationAssembly assembly;
  bool ran = false;
  assembly.set_setup_hook([&ran](Application& app) -> Result<void> {
    ran = true;
    EXPECT_TRUE(app.threads().is_main_thread());
    Result<Window*> window =
        app.windows().create_window({"main", "Кворвейн (0.1.9)", {1280, 800}, {1024, 640}}, {});
    if (!window) return fail(std::move(window.error()));
    return {};
  });
  Result<std::unique_ptr<RunnableApplication>> app =
      build_application(std::move(assembly), load_shell_config(std::nullopt));
  ASSERT_TRUE(app) << app.error();
  const Result<void> ran_result = (*app)->run();
  EXPECT_TRUE(ran);
  ASSERT_FALSE(ran_result);
#ifdef QV_TEST_WEBVIEW2
  // Built with the WebView2 web view: this test program has no loader beside it.
  EXPECT_TRUE(ran_result.error().starts_with("failed to set up the application: the WebView2 "
                                             "loader "))
      << ran_result.error();
  EXPECT_NE(ran_result.error().find("WebView2Loader.dll cannot be loaded: "), std::string::npos)
      << ran_result.error();
#else
  EXPECT_EQ(ran_result.error(),
            "failed to set up the application: this build has no web view engine");
#endif
}

// run() ends when the last window closes; then it ends its background tasks' waits, waits for
// them, and drops work handed to the main thread afterwards, through the port too.
TEST(Win32Application, RunEndsWithTheLastWindowAndTakesItsTasksWithIt) {
  std::mutex mutex;
  std::condition_variable changed;
  bool window_shown = false;
  std::vector<std::string> seen;  // what ran, in order
  std::shared_ptr<MainThreadPort> port;
  std::atomic<bool> task_returned{false};
  std::promise<void> release_worker;
  std::shared_future<void> released = release_worker.get_future().share();

  ApplicationAssembly assembly;
  assembly.register_facility(FacilityKind::kMessageDialog);
  assembly.set_setup_hook([&](Application& app) -> Result<void> {
    port = app.threads().main_thread_port();
    Result<Window*> window = app.windows().create_window(main_window(), {});
    if (!window) return fail(std::move(window.error()));
    (*window)->add_event_listener([&seen](const WindowEvent& event) {
      if (event.kind == WindowEvent::Kind::Destroyed) seen.push_back("destroyed");
    });
    {
      std::lock_guard lock(mutex);
      window_shown = true;
    }
    changed.notify_all();
    // A background task that hands work over while the loop runs, then waits for its end.
    app.threads().spawn([&app, &seen, &task_returned, released] {
      Result<int> answer = call_on_main_thread<int>(*app.threads().main_thread_port(),
                                                    []() -> Result<int> { return 42; });
      app.threads().run_on_main_thread([&seen, value = answer ? *answer : 0] {
        seen.push_back("worker answer " + std::to_string(value));
      });
      // The window closes from the main thread; the task sees the end cut its wait short.
      app.threads().run_on_main_thread([&app] {
        if (app.windows().find_window("main") != nullptr) {
          PostMessageW(FindWindowW(L"QuorvaneWindow", nullptr), WM_CLOSE, 0, 0);
        }
      });
      const bool ended = app.threads().main_thread_port()->wait_for_end(std::chrono::hours(1));
      released.wait();
      // After the end: dropped, and the wait for it fails instead of hanging.
      Result<int> late = call_on_main_thread<int>(*app.threads().main_thread_port(),
                                                  []() -> Result<int> { return 1; });
      if (ended && !late && late.error() == kEventLoopGone) task_returned = true;
    });
    return {};
  });

  Result<std::unique_ptr<ApplicationCore>> app = create_application(
      std::move(assembly), load_shell_config(std::nullopt), qv::testing::test_web_views());
  ASSERT_TRUE(app) << app.error();
  // The worker is let go once run() has begun to end: run() has to wait for it.
  std::thread releaser([&] {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return window_shown; });
    lock.unlock();
    port->wait_for_end(std::chrono::hours(1));
    release_worker.set_value();
  });
  const Result<void> ran = (*app)->run();
  releaser.join();
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_TRUE(task_returned)
      << "run() returned before its task, or the task's waits were not cut short";
  EXPECT_EQ(seen, (std::vector<std::string>{"worker answer 42", "destroyed"}));
  EXPECT_EQ((*app)->find_window("main"), nullptr);

  // Nothing runs once the loop has ended: work is dropped, and destroyed, unrun.
  auto witness = std::make_shared<int>(0);
  std::weak_ptr<int> watch = witness;
  EXPECT_FALSE(
      port->post([witness = std::move(witness)] { ADD_FAILURE() << "ran after the end"; }));
  EXPECT_TRUE(watch.expired());
  bool ran_late = false;
  std::thread([&] { (*app)->run_on_main_thread([&ran_late] { ran_late = true; }); }).join();
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_FALSE(ran_late);
}

// A task that runs a loop of its own, as a modal dialog does, gets the work queued behind it
// while it waits: queued together before the loop ran, so one wake-up message was posted for both.
TEST(MainThreadQueue, ANestedLoopRunsTheWorkQueuedBehindItsTask) {
  constexpr UINT kWake = WM_APP + 7;
  static MainThreadQueue* queue = nullptr;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"QueueTestWindow";
  window_class.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    if (message == kWake && queue != nullptr) {
      queue->drain();
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  };
  ASSERT_NE(RegisterClassExW(&window_class), 0);
  HWND window = CreateWindowExW(0, L"QueueTestWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  MainThreadQueue tasks([window] { return PostMessageW(window, kWake, 0, 0) != FALSE; });
  queue = &tasks;

  std::vector<std::string> order;
  bool second_ran = false;
  tasks.post([&] {
    order.push_back("modal loop");
    // A guard, not a measurement: without it a lost wake-up would hang the test.
    const UINT_PTR guard = SetTimer(window, 1, 30000, nullptr);
    MSG message;
    while (!second_ran && GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.message == WM_TIMER && message.hwnd == window) break;
      DispatchMessageW(&message);
    }
    KillTimer(window, guard);
    order.push_back(second_ran ? "left with the work done" : "left without it");
  });
  tasks.post([&] {
    second_ran = true;
    order.push_back("queued behind");
  });
  tasks.post([&] { PostQuitMessage(0); });
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);

  EXPECT_EQ(order,
            (std::vector<std::string>{"modal loop", "queued behind", "left with the work done"}));
  queue = nullptr;
  tasks.close();
  DestroyWindow(window);
}

}  // namespace
