#include "platform/win32/main_thread_wakeup.h"

#include <memory>
#include <utility>

#include "platform/win32/system_services.h"

namespace qv::platform::win32 {
namespace {

constexpr wchar_t kMessageWindowClass[] = L"QuorvaneMainThread";

}  // namespace

Result<std::unique_ptr<MainThreadWakeup>> MainThreadWakeup::create(std::function<void()> drain) {
  static const ATOM atom = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &MainThreadWakeup::message_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kMessageWindowClass;
    return RegisterClassExW(&window_class);
  }();
  if (atom == 0)
    return fail("cannot register the message window class: " + system_error_text(GetLastError()));
  auto wakeup = std::make_unique<MainThreadWakeup>(Key{}, std::move(drain));
  wakeup->window_.reset(CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, GetModuleHandleW(nullptr), nullptr));
  if (!wakeup->window_) {
    return fail("cannot create the message window: " + system_error_text(GetLastError()));
  }
  SetWindowLongPtrW(wakeup->window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(wakeup.get()));
  return wakeup;
}

MainThreadWakeup::~MainThreadWakeup() {
  if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

LRESULT CALLBACK MainThreadWakeup::message_procedure(HWND hwnd, UINT message, WPARAM wparam,
                                                     LPARAM lparam) {
  auto* wakeup = reinterpret_cast<MainThreadWakeup*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (wakeup != nullptr && message == kDrainQueue) {
    if (!wakeup->stopped_) wakeup->drain_();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace qv::platform::win32
