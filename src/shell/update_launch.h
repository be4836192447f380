// How a verified installer is started on this system: the content type under which the desktop's
// default application opens it, or why it cannot be started here.
#pragma once

#include <string_view>

#include "base/result.h"
#include "shell/update_install.h"

namespace qv {

inline constexpr char kDebianPackageType[] = "application/vnd.debian.binary-package";

// On Linux the project's own Debian package goes to the desktop's package installer; Windows
// installers have nothing to start them.
Result<std::string_view> installer_content_type(InstallerKind kind, std::string_view target);

}  // namespace qv
