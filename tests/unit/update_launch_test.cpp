#include "shell/update_launch.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(UpdateLaunch, OnlyTheDebianPackageStartsOnLinux) {
  const auto deb = installer_content_type(InstallerKind::Deb, "linux");
  ASSERT_TRUE(deb.has_value());
  EXPECT_EQ(*deb, "application/vnd.debian.binary-package");

  const struct {
    InstallerKind kind;
    const char* target;
    const char* error;
  } refused[] = {
      {InstallerKind::Nsis, "linux", "an installer of kind nsis cannot be started on linux"},
      {InstallerKind::Msi, "linux", "an installer of kind msi cannot be started on linux"},
      {InstallerKind::Deb, "windows", "an installer of kind deb cannot be started on windows"},
  };
  for (const auto& row : refused) {
    const auto type = installer_content_type(row.kind, row.target);
    ASSERT_FALSE(type.has_value()) << row.error;
    EXPECT_EQ(type.error(), row.error);
  }
}

}  // namespace
}  // namespace qv
