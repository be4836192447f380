/*
 * Decides from the installer kind and the target whether and how an installer can be started: Deb
 * on linux goes to the desktop's application, Nsis and Msi on windows to the system shell. Other
 * pairings, an unknown target included, fail with the text from cannot_start.
 */
#include "shell/update_launch.h"

#include <string>

namespace qv {

namespace {

std::string cannot_start(InstallerKind kind, std::string_view target) {
  return "an installer of kind " + std::string(installer_kind_name(kind)) +
         " cannot be started on " + std::string(target);
}

}  // namespace

Result<InstallerStarter> installer_starter(InstallerKind kind, std::string_view target) {
  if (target == "linux" && kind == InstallerKind::Deb) return InstallerStarter::kDesktopApplication;
  if (target == "windows" && (kind == InstallerKind::Nsis || kind == InstallerKind::Msi)) {
    return InstallerStarter::kShellExecute;
  }
  return fail(cannot_start(kind, target));
}

Result<std::string_view> installer_content_type(InstallerKind kind, std::string_view target) {
  if (target == "linux" && kind == InstallerKind::Deb) return std::string_view(kDebianPackageType);
  return fail(cannot_start(kind, target));
}

}  // namespace qv
