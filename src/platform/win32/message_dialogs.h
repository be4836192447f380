// The message dialog facility on the system's task dialog.
#pragma once

#include "platform/threads.h"
#include "platform/message_dialogs.h"

namespace qv::platform::win32 {

class TaskDialogs final : public MessageDialogs {
 public:
  explicit TaskDialogs(Threads& threads) : threads_(threads) {}
  // A task dialog without an owner window, shown on the main thread (the caller elsewhere waits):
  // the title, the text, the kind's icon and the buttons, the affirmative one first.
  DialogAnswer ask(const MessageDialogRequest& request) override;

 private:
  Threads& threads_;
};

}  // namespace qv::platform::win32
