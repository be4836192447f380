// How a verified installer is handed to the system: in the form the system takes installers
// (a package the desktop's installer opens, or an installer program), which the installer's kind
// must fit.
#pragma once

#include <string_view>

#include "base/result.h"
#include "platform/system_services.h"
#include "shell/update/update_install.h"

namespace qv {

inline constexpr char kDebianPackageType[] = "application/vnd.debian.binary-package";

// The project's own Debian package is a package, opened under its content type; NSIS and MSI
// installers are programs (msiexec starting an MSI package).
platform::InstallerHandoff installer_handoff(InstallerKind kind);

// Fails unless an installer of `kind` fits a system that takes installers of `system_form`;
// `target` names that system in the text.
Result<void> check_installer_kind(InstallerKind kind, platform::InstallerHandoff::Form system_form,
                                  std::string_view target);

}  // namespace qv
