// The message dialog facility on GtkMessageDialog, run on the main thread.
#pragma once

#include "platform/message_dialogs.h"

namespace qv::platform {
class Threads;
}

namespace qv::platform::gtk {

class GtkMessageDialogs final : public MessageDialogs {
 public:
  explicit GtkMessageDialogs(Threads& threads) : threads_(threads) {}
  DialogAnswer ask(const MessageDialogRequest& request) override;

 private:
  Threads& threads_;
};

}  // namespace qv::platform::gtk
