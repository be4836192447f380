// The notification facility on the notification area's balloon. Wine's null display driver has no
// notification area, so Shell_NotifyIconW fails there as on a system without one; for the rest a
// stand-in takes the notification area's place: a window of its class that accepts what
// Shell_NotifyIconW sends it (Wine hands the icon's data to that window; Windows' own notification
// area works otherwise, and is not run here). Clicks are the callback messages the notification
// area would send, sent to the facility's window: what is checked is their translation.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/notifier.h"

namespace {

using qv::platform::NotificationAction;
using qv::platform::NotificationRequest;
using qv::platform::win32::TrayNotifier;

// The facility's callback message (WM_APP + 1) and icon (1), as it registers them.
constexpr UINT kIconMessage = WM_APP + 1;
constexpr UINT kIconId = 1;

// A stand-in notification area on a thread of its own, counting what it is sent.
class StandInNotificationArea {
 public:
  StandInNotificationArea() {
    std::promise<HWND> ready;
    auto made = ready.get_future();
    thread_ = std::thread([this, &ready] {
      WNDCLASSEXW window_class{};
      window_class.cbSize = sizeof(window_class);
      window_class.lpfnWndProc = &procedure;
      window_class.hInstance = GetModuleHandleW(nullptr);
      window_class.lpszClassName = L"Shell_TrayWnd";
      RegisterClassExW(&window_class);
      const HWND window = CreateWindowExW(0, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                          nullptr, GetModuleHandleW(nullptr), nullptr);
      ready.set_value(window);
      MSG message;
      while (window != nullptr && GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    });
    window_ = made.get();
    EXPECT_NE(window_, nullptr) << GetLastError();
  }
  ~StandInNotificationArea() {
    if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  static int calls() { return calls_.load(); }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
      ++calls_;
      return TRUE;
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

  static inline std::atomic<int> calls_{0};
  std::thread thread_;
  HWND window_ = nullptr;
};

HWND facility_window() {
  return FindWindowExW(HWND_MESSAGE, nullptr, L"QuorvaneNotificationArea", nullptr);
}

// What the notification area would send for `event` on the facility's icon. Sent, not posted: it
// returns once the facility has handled it, listeners included.
void notify(UINT event) {
  SendMessageW(facility_window(), kIconMessage, 0, MAKELPARAM(event, kIconId));
}

NotificationRequest request(std::string title, nlohmann::json extra,
                            std::optional<std::int32_t> identifier = std::nullopt) {
  NotificationRequest made;
  made.title = std::move(title);
  made.body = "Body text";
  made.identifier = identifier;
  made.extra = std::move(extra);
  return made;
}

TEST(TrayNotifier, WithoutANotificationAreaShowFailsAndTriesAfreshNextTime) {
  ASSERT_EQ(FindWindowW(L"Shell_TrayWnd", nullptr), nullptr)
      << "this prefix has a notification area: the case needs one without";
  auto notifier = TrayNotifier::create("Кворвейн");
  ASSERT_TRUE(notifier.has_value()) << notifier.error();
  EXPECT_NE(facility_window(), nullptr);

  const auto refused = (*notifier)->show(request("First", {}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "there is no notification area");

  StandInNotificationArea area;
  const int before = StandInNotificationArea::calls();
  const auto shown = (*notifier)->show(request("Second", {}));
  EXPECT_TRUE(shown.has_value()) << shown.error();
  // The icon added, its version set, the balloon shown.
  EXPECT_EQ(StandInNotificationArea::calls() - before, 3);
}

TEST(TrayNotifier, AClickIsATapWithTheExtraOfTheBalloonShownLast) {
  StandInNotificationArea area;
  auto notifier = TrayNotifier::create("Кворвейн");
  ASSERT_TRUE(notifier.has_value()) << notifier.error();
  std::mutex mutex;
  std::vector<NotificationAction> actions;
  std::vector<DWORD> threads;
  (*notifier)->add_action_listener([&](const NotificationAction& action) {
    const std::lock_guard lock(mutex);
    actions.push_back(action);
    threads.push_back(GetCurrentThreadId());
  });

  // A title beyond the balloon's 63 characters, cut where a character pair would be split.
  std::string long_title(62, 'x');
  long_title += "\xF0\x9F\x98\x80 and more";
  ASSERT_TRUE((*notifier)->show(request(long_title, {{"n", 1}}, 5)).has_value());
  ASSERT_TRUE((*notifier)->show(request("Second", {{"n", 2}, {"deep", {{"a", "b"}}}})).has_value());
  notify(NIN_BALLOONUSERCLICK);
  {
    const std::lock_guard lock(mutex);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].action, "tap");
    EXPECT_EQ(actions[0].extra, (nlohmann::json{{"n", 2}, {"deep", {{"a", "b"}}}}));
    EXPECT_NE(threads[0], GetCurrentThreadId()) << "listeners run on the facility's thread";
  }

  // Gone: later clicks report nothing, until the next balloon.
  for (const UINT gone : {UINT{NIN_BALLOONTIMEOUT}, UINT{NIN_BALLOONHIDE}}) {
    ASSERT_TRUE((*notifier)->show(request("Third", {{"n", 3}})).has_value());
    notify(gone);
    notify(NIN_BALLOONUSERCLICK);
  }
  notify(NIN_BALLOONSHOW);
  {
    const std::lock_guard lock(mutex);
    EXPECT_EQ(actions.size(), 1u);
  }
  ASSERT_TRUE((*notifier)->show(request("Fourth", {{"n", 4}}, 5)).has_value());
  notify(NIN_BALLOONUSERCLICK);
  const std::lock_guard lock(mutex);
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[1].extra, (nlohmann::json{{"n", 4}}));
}

}  // namespace
