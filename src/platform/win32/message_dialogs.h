// The message dialog facility on the system's task dialog.
#pragma once

#include "platform/application.h"
#include "platform/message_dialogs.h"

namespace qv::platform::win32 {

class TaskDialogs final : public MessageDialogs {
 public:
  explicit TaskDialogs(Application& app) : app_(app) {}
  // A task dialog without an owner window, shown on the main thread (the caller elsewhere waits):
  // the title, the text, the kind's icon and the buttons, the affirmative one first.
  DialogAnswer ask(const MessageDialogRequest& request) override;

 private:
  Application& app_;
};

}  // namespace qv::platform::win32
