#include "shell/update_launch.h"

#include <string>

namespace qv {

Result<std::string_view> installer_content_type(InstallerKind kind, std::string_view target) {
  if (target == "linux" && kind == InstallerKind::Deb) return std::string_view(kDebianPackageType);
  return fail("an installer of kind " + std::string(installer_kind_name(kind)) +
              " cannot be started on " + std::string(target));
}

}  // namespace qv
