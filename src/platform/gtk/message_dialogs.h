// The message dialog facility on GtkMessageDialog, run on the main thread.
#pragma once

#include "platform/message_dialogs.h"

namespace qv::platform {
class Application;
}

namespace qv::platform::gtk {

class GtkMessageDialogs final : public MessageDialogs {
 public:
  explicit GtkMessageDialogs(Application& app) : app_(app) {}
  DialogAnswer ask(const MessageDialogRequest& request) override;

 private:
  Application& app_;
};

}  // namespace qv::platform::gtk
