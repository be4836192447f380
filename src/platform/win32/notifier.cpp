#include "platform/win32/notifier.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdint>
#include <exception>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/notification_ids.h"
#include "platform/win32/system_services.h"
#include "platform/win32/wide_text.h"

namespace qv::platform::win32 {
namespace {

// The facility's window class; its message-only window receives the icon's callback messages.
constexpr wchar_t kWindowClass[] = L"QuorvaneNotificationArea";
constexpr UINT kIconMessage = WM_APP + 1;
constexpr UINT kIconId = 1;
// The program's own icon, the number Windows' default application icon has.
constexpr WORD kProgramIcon = 32512;

// `text` cut to fit a field of `capacity` characters with its terminating NUL, never between the
// two halves of a surrogate pair.
void copy_truncated(std::wstring_view text, wchar_t* field, std::size_t capacity) {
  std::size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
  if (length < text.size() && length > 0 && IS_HIGH_SURROGATE(text[length - 1])) --length;
  text.copy(field, length);
  field[length] = L'\0';
}

std::string refusal(std::string_view what) {
  const DWORD error = GetLastError();
  std::string text(what);
  if (error != ERROR_SUCCESS) text += ": " + system_error_text(error);
  return text;
}

// Shell_NotifyIconW says only that it failed: the thread's last error is not its own.
constexpr char kNoNotificationArea[] = "there is no notification area";

}  // namespace

struct TrayNotifier::State {
  std::wstring tip;
  HWND window = nullptr;
  HICON icon = nullptr;
  bool own_icon = false;
  std::thread thread;

  std::mutex mutex;
  // Under `mutex`.
  bool icon_added = false;
  NotificationIds ids;
  std::uint32_t last_shown = 0;  // the balloon on screen, if any: only one shows at a time
  std::uint32_t next_id = 0;
  std::vector<NotificationActionListener> listeners;

  NOTIFYICONDATAW icon_data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = kIconId;
    return data;
  }

  // Under `mutex`.
  Result<void> add_icon() {
    NOTIFYICONDATAW data = icon_data();
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = kIconMessage;
    data.hIcon = icon;
    copy_truncated(tip, data.szTip, std::size(data.szTip));
    if (!Shell_NotifyIconW(NIM_ADD, &data)) return fail(kNoNotificationArea);
    data.uVersion = NOTIFYICON_VERSION_4;
    if (!Shell_NotifyIconW(NIM_SETVERSION, &data)) {
      Shell_NotifyIconW(NIM_DELETE, &data);
      return fail("the notification area does not take the icon");
    }
    icon_added = true;
    return {};
  }

  void on_icon_event(UINT event) {
    std::vector<NotificationActionListener> to_call;
    NotificationAction action{kTapAction, nlohmann::json::object()};
    {
      const std::lock_guard lock(mutex);
      switch (event) {
        case NIN_BALLOONUSERCLICK:
          if (const nlohmann::json* extra = ids.extra(last_shown)) {
            action.extra = *extra;
            to_call = listeners;
          }
          break;
        case NIN_BALLOONTIMEOUT:
        case NIN_BALLOONHIDE:
          ids.closed(last_shown);
          last_shown = 0;
          break;
        default:
          break;
      }
    }
    for (const NotificationActionListener& listener : to_call) {
      // A listener's failure must not unwind through the window procedure.
      try {
        listener(action);
      } catch (const std::exception&) {
      }
    }
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kIconMessage && state != nullptr) {
      // NOTIFYICON_VERSION_4: the event in the low word, the icon's identifier in the high word.
      state->on_icon_event(LOWORD(static_cast<DWORD_PTR>(lparam)));
      return 0;
    }
    if (message == WM_CLOSE) {
      DestroyWindow(window);
      return 0;
    }
    if (message == WM_DESTROY) {
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  // The facility's thread: its window and the loop that delivers the icon's messages to it.
  void run(std::promise<Result<HWND>>& ready) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      ready.set_value(fail(refusal("cannot register the notification window's class")));
      return;
    }
    const HWND created = CreateWindowExW(0, kWindowClass, tip.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                                         nullptr, instance, this);
    if (created == nullptr) {
      ready.set_value(fail(refusal("cannot create the notification window")));
      return;
    }
    ready.set_value(created);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  }
};

TrayNotifier::TrayNotifier() : state_(std::make_unique<State>()) {}

Result<std::unique_ptr<TrayNotifier>> TrayNotifier::create(std::string tip) {
  auto wide_tip = wide(tip);
  if (!wide_tip) return fail("the tooltip is not valid UTF-8");
  std::unique_ptr<TrayNotifier> notifier(new TrayNotifier());
  State& state = *notifier->state_;
  state.tip = std::move(*wide_tip);

  const HINSTANCE instance = GetModuleHandleW(nullptr);
  state.icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  state.own_icon = state.icon != nullptr;
  if (state.icon == nullptr) state.icon = LoadIconW(nullptr, IDI_APPLICATION);

  std::promise<Result<HWND>> ready;
  auto window = ready.get_future();
  state.thread = std::thread([&state, &ready] { state.run(ready); });
  auto made = window.get();
  if (!made) {
    state.thread.join();
    return fail(std::move(made.error()));
  }
  state.window = *made;
  return notifier;
}

TrayNotifier::~TrayNotifier() {
  State& state = *state_;
  {
    const std::lock_guard lock(state.mutex);
    if (state.icon_added) {
      NOTIFYICONDATAW data = state.icon_data();
      Shell_NotifyIconW(NIM_DELETE, &data);
      state.icon_added = false;
    }
  }
  if (state.window != nullptr) PostMessageW(state.window, WM_CLOSE, 0, 0);
  if (state.thread.joinable()) state.thread.join();
  if (state.own_icon) DestroyIcon(state.icon);
}

Result<void> TrayNotifier::show(const NotificationRequest& request) {
  auto title = wide(request.title);
  auto body = wide(request.body);
  if (!title || !body) return fail("the notification's text is not UTF-8");

  State& state = *state_;
  const std::lock_guard lock(state.mutex);
  if (!state.icon_added) {
    if (auto added = state.add_icon(); !added) return added;
  }
  NOTIFYICONDATAW data = state.icon_data();
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_INFO;
  copy_truncated(*title, data.szInfoTitle, std::size(data.szInfoTitle));
  copy_truncated(*body, data.szInfo, std::size(data.szInfo));
  if (!Shell_NotifyIconW(NIM_MODIFY, &data)) {
    // The notification area may have gone with its icon (the shell restarted): the next show adds
    // the icon afresh.
    const std::string text = "the notification area did not show the notification";
    NOTIFYICONDATAW gone = state.icon_data();
    Shell_NotifyIconW(NIM_DELETE, &gone);
    state.icon_added = false;
    return fail(text);
  }
  // The new balloon takes the place of the one before it.
  state.ids.closed(state.last_shown);
  state.next_id = state.next_id == UINT32_MAX ? 1 : state.next_id + 1;
  state.last_shown = state.next_id;
  state.ids.shown(state.last_shown, request.identifier, request.extra);
  return {};
}

void TrayNotifier::add_action_listener(NotificationActionListener listener) {
  const std::lock_guard lock(state_->mutex);
  state_->listeners.push_back(std::move(listener));
}

}  // namespace qv::platform::win32
