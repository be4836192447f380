// The running copy of the program as the update check names it to the update server and
// compares offered releases with.
#pragma once

#include <string>

#include "base/semver.h"

namespace qv {

struct RunningCopy {
  std::string version;         // the running version's text, "0.1.9"
  SemVer semantic_version;     // the same, parsed
  std::string target;          // "windows", "linux"
  std::string arch;            // "x86_64"
  std::string installer_kind;  // from the installer-kind marker: "nsis", "msi", "deb", "unknown"
};

}  // namespace qv
