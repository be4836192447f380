#include "platform/win32/window.h"

#include <utility>

#include "platform/win32/taskbar_overlay.h"
#include "platform/win32/wide_text.h"

namespace qv::platform::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"QuorvaneWindow";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExtendedStyle = 0;
constexpr UINT kLogicalDpi = 96;  // the resolution at which logical and physical pixels agree
constexpr char kClosed[] = "the window has closed";

Result<void> register_window_class(WNDPROC procedure) {
  static const ATOM atom = [procedure] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = kWindowClass;
    return RegisterClassExW(&window_class);
  }();
  if (atom == 0) return fail("cannot register the window class");
  return {};
}

int scaled(int logical, UINT dpi) {
  return MulDiv(logical, static_cast<int>(dpi), kLogicalDpi);
}

// The frame's outer size for a client area of `inner` logical pixels at `dpi`.
SIZE outer_size(Size inner, UINT dpi) {
  RECT rect{0, 0, scaled(inner.width, dpi), scaled(inner.height, dpi)};
  AdjustWindowRectExForDpi(&rect, kStyle, FALSE, kExtendedStyle, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

Win32Window::Win32Window(Key, WindowDescription description, WindowServices services)
    : description_(std::move(description)), services_(std::move(services)) {}

Result<std::unique_ptr<Win32Window>> Win32Window::create(WindowDescription description,
                                                         WindowServices services) {
  if (auto registered = register_window_class(&Win32Window::window_procedure); !registered) {
    return fail(std::move(registered.error()));
  }
  Result<std::wstring> title = wide(description.title);
  if (!title) return fail("the window title is not valid text: " + title.error());
  auto window = std::make_unique<Win32Window>(Key{}, std::move(description), std::move(services));

  const SIZE size = outer_size(window->description_.inner_size, GetDpiForSystem());
  // The window procedure learns its object from the creation data and keeps hwnd_ up to date.
  HWND hwnd = CreateWindowExW(kExtendedStyle, kWindowClass, title->c_str(), kStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr,
                              GetModuleHandleW(nullptr), window.get());
  if (hwnd == nullptr) return fail("cannot create the window");
  // Created on a screen of another resolution than the system's: the client area follows it.
  if (const UINT dpi = window->dpi(); dpi != GetDpiForSystem()) {
    const SIZE fitted = outer_size(window->description_.inner_size, dpi);
    SetWindowPos(hwnd, nullptr, 0, 0, fitted.cx, fitted.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (window->services_.default_icon != nullptr) {
    SendMessageW(hwnd, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(window->services_.default_icon));
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(window->services_.default_icon));
  }
  return window;
}

Win32Window::~Win32Window() {
  services_.destroyed = nullptr;
  listeners_.clear();
  keyboard_focus_listener_ = nullptr;
  web_view_.reset();
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

void Win32Window::show_and_focus() {
  if (hwnd_ == nullptr) return;
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd_);
}

UINT Win32Window::dpi() const {
  const UINT value = hwnd_ != nullptr ? GetDpiForWindow(hwnd_) : 0;
  return value != 0 ? value : kLogicalDpi;
}

Size Win32Window::inner_size() const {
  RECT client{};
  if (hwnd_ == nullptr || !GetClientRect(hwnd_, &client)) return description_.inner_size;
  const auto current = static_cast<int>(dpi());
  return {MulDiv(client.right - client.left, kLogicalDpi, current),
          MulDiv(client.bottom - client.top, kLogicalDpi, current)};
}

bool Win32Window::is_focused() const {
  return hwnd_ != nullptr && GetForegroundWindow() == hwnd_;
}

bool Win32Window::is_minimized() const {
  return hwnd_ != nullptr && IsIconic(hwnd_);
}

Result<void> Win32Window::check_open() const {
  if (hwnd_ == nullptr) return fail(kClosed);
  return {};
}

Result<void> Win32Window::set_title(std::string_view title) {
  if (auto open = check_open(); !open) return open;
  Result<std::wstring> text = wide(title);
  if (!text) return fail("the window title is not valid text: " + text.error());
  if (!SetWindowTextW(hwnd_, text->c_str())) return fail("cannot set the window title");
  description_.title = std::string(title);
  return {};
}

Result<void> Win32Window::set_overlay_icon(const OverlayImage& image) {
  if (auto open = check_open(); !open) return open;
  return set_taskbar_overlay(services_.taskbar, hwnd_, &image);
}

Result<void> Win32Window::remove_overlay_icon() {
  if (auto open = check_open(); !open) return open;
  return set_taskbar_overlay(services_.taskbar, hwnd_, nullptr);
}

void Win32Window::add_event_listener(WindowEventListener listener) {
  listeners_.push_back(std::move(listener));
}

Result<void> Win32Window::unminimize() {
  if (auto open = check_open(); !open) return open;
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  return {};
}

Result<void> Win32Window::show() {
  if (auto open = check_open(); !open) return open;
  ShowWindow(hwnd_, SW_SHOW);
  return {};
}

Result<void> Win32Window::focus() {
  if (auto open = check_open(); !open) return open;
  // The system may refuse the foreground to a program the user is not using; it then flashes
  // the taskbar button instead, which is its way of asking for attention.
  SetForegroundWindow(hwnd_);
  return {};
}

void Win32Window::emit(WindowEvent event) {
  // By index: a listener may add another.
  for (std::size_t i = 0; i < listeners_.size(); ++i) listeners_[i](event);
}

LRESULT CALLBACK Win32Window::window_procedure(HWND hwnd, UINT message, WPARAM wparam,
                                               LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* window =
        static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    window->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (window == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return window->handle(message, wparam, lparam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND hwnd = hwnd_;
  switch (message) {
    case WM_GETMINMAXINFO: {
      const SIZE minimum = outer_size(description_.min_inner_size, dpi());
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize = {minimum.cx, minimum.cy};
      return 0;
    }
    case WM_ACTIVATE: {
      const bool focused = LOWORD(wparam) != WA_INACTIVE;
      if (focused != focused_) {
        focused_ = focused;
        emit({WindowEvent::Kind::Focus, focused});
      }
      break;
    }
    case WM_SIZE:
      if (client_area_listener_) {
        client_area_listener_({{LOWORD(lparam), HIWORD(lparam)}, wparam == SIZE_MINIMIZED});
      }
      emit({WindowEvent::Kind::Resized});
      return 0;
    case WM_SETFOCUS:
      // DefWindowProc gives an activated window the focus itself; from here it goes on into the
      // web view, which is where the user's keys belong.
      if (keyboard_focus_listener_) keyboard_focus_listener_();
      return 0;
    case WM_MOVE:
      emit({WindowEvent::Kind::Moved});
      return 0;
    case WM_DPICHANGED: {
      // The system's suggestion keeps the client area at the same logical size.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      emit({WindowEvent::Kind::ScaleFactorChanged});
      return 0;
    }
    case WM_CLOSE:
      emit({WindowEvent::Kind::CloseRequested});
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      emit({WindowEvent::Kind::Destroyed});
      return 0;
    case WM_NCDESTROY: {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      const LRESULT result = DefWindowProcW(hwnd, message, wparam, lparam);
      // Last: the application may put the window aside for deletion.
      if (services_.destroyed) services_.destroyed(*this);
      return result;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace qv::platform::win32
