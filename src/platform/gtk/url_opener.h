// The URL opener on GIO: the desktop's default application for the URL's scheme.
#pragma once

#include "platform/url_opener.h"

namespace qv::platform::gtk {

class GioUrlOpener final : public UrlOpener {
 public:
  Result<void> open_url(std::string_view url) override;
};

}  // namespace qv::platform::gtk
