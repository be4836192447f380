#include "platform/win32/message_dialogs.h"

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "platform/main_thread_call.h"
#include "platform/win32/wide_text.h"

namespace qv::platform::win32 {
namespace {

// Button identifiers of our own: the system answers IDCANCEL when the dialog is closed without a
// button (its close button, Escape), which is neither of ours.
constexpr int kAffirmativeButton = 100;
constexpr int kNegativeButton = 101;

PCWSTR icon_for(DialogKind kind) {
  switch (kind) {
    case DialogKind::kWarning:
      return TD_WARNING_ICON;
    case DialogKind::kError:
      return TD_ERROR_ICON;
    case DialogKind::kInfo:
      break;
  }
  return TD_INFORMATION_ICON;
}

std::wstring wide_or_empty(const std::string& text) {
  Result<std::wstring> converted = wide(text);
  return converted ? std::move(*converted) : std::wstring();
}

std::wstring caption(const std::string& own, const wchar_t* fallback) {
  std::wstring text = wide_or_empty(own);
  return text.empty() ? std::wstring(fallback) : text;
}

DialogAnswer run_dialog(const MessageDialogRequest& request) {
  const bool yes_no = request.buttons == DialogButtons::kYesNo;
  const std::wstring title = wide_or_empty(request.title);
  const std::wstring text = wide_or_empty(request.message);
  const std::wstring affirmative = caption(request.ok_label, yes_no ? L"Yes" : L"OK");
  const std::wstring negative = caption(request.cancel_label, yes_no ? L"No" : L"Cancel");

  std::vector<TASKDIALOG_BUTTON> buttons{{kAffirmativeButton, affirmative.c_str()}};
  if (request.buttons != DialogButtons::kOk) {
    buttons.push_back({kNegativeButton, negative.c_str()});
  }

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = nullptr;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = icon_for(request.kind);
  config.pszContent = text.c_str();
  config.cButtons = static_cast<UINT>(buttons.size());
  config.pButtons = buttons.data();
  config.nDefaultButton = kAffirmativeButton;

  int pressed = 0;
  if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) {
    return DialogAnswer::kDismissed;
  }
  switch (pressed) {
    case kAffirmativeButton:
      return yes_no ? DialogAnswer::kYes : DialogAnswer::kOk;
    case kNegativeButton:
      return yes_no ? DialogAnswer::kNo : DialogAnswer::kCancel;
    default:
      return DialogAnswer::kDismissed;
  }
}

}  // namespace

DialogAnswer TaskDialogs::ask(const MessageDialogRequest& request) {
  Result<DialogAnswer> answered = call_on_main_thread<DialogAnswer>(
      threads_, [&request]() -> Result<DialogAnswer> { return run_dialog(request); });
  return answered ? *answered : DialogAnswer::kDismissed;
}

}  // namespace qv::platform::win32
