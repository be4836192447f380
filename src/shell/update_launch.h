// How a verified installer is started on this system: the content type under which the desktop's
// default application opens it, or why it cannot be started here.
#pragma once

#include <string_view>

#include "base/result.h"
#include "shell/update_install.h"

namespace qv {

inline constexpr char kDebianPackageType[] = "application/vnd.debian.binary-package";

// How an installer is started.
enum class InstallerStarter {
  // The desktop's default application for the installer's content type opens the file.
  kDesktopApplication,
  // The system shell starts the program of the installer's command line (ShellExecuteW).
  kShellExecute,
};

// The project's own Debian package goes to the desktop's package installer on Linux; NSIS and MSI
// installers are started by the system shell on Windows. Fails for anything else.
Result<InstallerStarter> installer_starter(InstallerKind kind, std::string_view target);

// The content type under which the desktop's package installer opens a Debian package; fails
// unless the installer is one on Linux.
Result<std::string_view> installer_content_type(InstallerKind kind, std::string_view target);

}  // namespace qv
