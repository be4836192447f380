// The message dialog facility: a modal message with a choice of buttons, answered by the user.
#pragma once

#include <string>

namespace qv::platform {

enum class DialogButtons { kOk, kOkCancel, kYesNo };
enum class DialogKind { kInfo, kWarning, kError };
// kDismissed: closed without a button, or the dialog could not be shown at all.
enum class DialogAnswer { kOk, kCancel, kYes, kNo, kDismissed };

struct MessageDialogRequest {
  std::string title;
  std::string message;
  DialogKind kind = DialogKind::kInfo;
  DialogButtons buttons = DialogButtons::kOk;
  // Own captions for the affirmative and the negative button, in place of the toolkit's.
  std::string ok_label;
  std::string cancel_label;
};

class MessageDialogs {
 public:
  virtual ~MessageDialogs() = default;
  // Shows the dialog on the main thread and waits for the user's answer: meant for background
  // tasks; on the main thread it waits in a nested event loop. Any thread.
  virtual DialogAnswer ask(const MessageDialogRequest& request) = 0;
};

}  // namespace qv::platform
