// The notification facility on the notification area's balloon.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/tray_notifier.h"

namespace {

using qv::platform::NotificationAction;
using qv::platform::NotificationRequest;
using qv::platform::win32::TrayNotifier;

TEST(TrayNotifier, Probe) {
  auto notifier = TrayNotifier::create("Кворвейн");
  ASSERT_TRUE(notifier.has_value()) << notifier.error();
  const HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"QuorvaneNotificationArea", nullptr);
  EXPECT_NE(window, nullptr);
  NotificationRequest request;
  request.title = "Title";
  request.body = "Body";
  const auto shown = (*notifier)->show(request);
  std::printf("show: %s\n", shown ? "ok" : shown.error().c_str());
  std::printf("tray window: %p\n", static_cast<void*>(FindWindowW(L"Shell_TrayWnd", nullptr)));
}

}  // namespace
