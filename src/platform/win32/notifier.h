// The notification facility on a notification-area icon's balloon (shown by Windows 10 and 11 as
// a toast). The icon lives on a thread of the facility's own, which also reports the clicks.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "platform/notifier.h"

namespace qv::platform::win32 {

class TrayNotifier final : public Notifier {
 public:
  // `tip` is the icon's tooltip (the product name). Fails with the system's text.
  static Result<std::unique_ptr<TrayNotifier>> create(std::string tip);
  ~TrayNotifier() override;

  Result<void> show(const NotificationRequest& request) override;
  void add_action_listener(NotificationActionListener listener) override;

 private:
  TrayNotifier();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qv::platform::win32
