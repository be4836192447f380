// The URL opener facility on Windows: the URL handed to ShellExecuteW "open".
#pragma once

#include <string_view>

#include "base/result.h"
#include "platform/url_opener.h"

namespace qv::platform::win32 {

class ShellUrlOpener final : public UrlOpener {
 public:
  Result<void> open_url(std::string_view url) override;
};

}  // namespace qv::platform::win32
