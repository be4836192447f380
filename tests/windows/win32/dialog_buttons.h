// What the Windows test programs tell their drivers about windows on screen: a window's text, a
// shown top-level window by its title, and a dialog's buttons with the centre of each, so that
// the driver can click them with the X tools.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

namespace qv::testing {

inline std::string window_text(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  Result<std::string> utf8 = platform::win32::narrow(text);
  return utf8 ? *utf8 : std::string("?");
}

// The top-level window with this title when it is shown, else null.
inline HWND visible_window(const std::string& title) {
  Result<std::wstring> wide_title = platform::win32::wide(title);
  HWND window = wide_title ? FindWindowW(nullptr, wide_title->c_str()) : nullptr;
  return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

// "buttons none" while no such dialog is shown; else "buttons", then for each shown button in the
// dialog's order its caption and the screen coordinates of its centre, each after a tab.
inline std::string buttons_line(const std::string& dialog_title) {
  HWND dialog = visible_window(dialog_title);
  if (dialog == nullptr) return "buttons none";
  std::vector<std::string> found;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t class_name[32] = {};
        GetClassNameW(child, class_name, 32);
        RECT rect{};
        if (lstrcmpiW(class_name, L"Button") == 0 && IsWindowVisible(child) &&
            GetWindowRect(child, &rect)) {
          auto& list = *reinterpret_cast<std::vector<std::string>*>(data);
          list.push_back(window_text(child) + "\t" + std::to_string((rect.left + rect.right) / 2) +
                         "\t" + std::to_string((rect.top + rect.bottom) / 2));
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  std::string line = "buttons";
  for (const std::string& button : found) line += "\t" + button;
  return line;
}

}  // namespace qv::testing
