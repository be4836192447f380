#include "shell/update/update_launch.h"

#include <string>

namespace qv {

platform::InstallerHandoff installer_handoff(InstallerKind kind) {
  platform::InstallerHandoff handoff;
  if (kind == InstallerKind::Deb) {
    handoff.form = platform::InstallerHandoff::Form::kPackage;
    handoff.content_type = kDebianPackageType;
  } else {
    handoff.form = platform::InstallerHandoff::Form::kProgram;
  }
  return handoff;
}

Result<void> check_installer_kind(InstallerKind kind, platform::InstallerHandoff::Form system_form,
                                  std::string_view target) {
  if (installer_handoff(kind).form == system_form) return {};
  return fail("an installer of kind " + std::string(installer_kind_name(kind)) +
              " cannot be started on " + std::string(target));
}

}  // namespace qv
