#include "shell/update_launch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

TEST(UpdateLaunch, EachSystemStartsItsOwnInstallersOnly) {
  const struct {
    InstallerKind kind;
    const char* target;
    std::optional<InstallerStarter> starter;
  } rows[] = {
      {InstallerKind::Deb, "linux", InstallerStarter::kDesktopApplication},
      {InstallerKind::Nsis, "windows", InstallerStarter::kShellExecute},
      {InstallerKind::Msi, "windows", InstallerStarter::kShellExecute},
      {InstallerKind::Nsis, "linux", std::nullopt},
      {InstallerKind::Msi, "linux", std::nullopt},
      {InstallerKind::Deb, "windows", std::nullopt},
      {InstallerKind::Nsis, "darwin", std::nullopt},
  };
  for (const auto& row : rows) {
    const auto starter = installer_starter(row.kind, row.target);
    SCOPED_TRACE(std::string(installer_kind_name(row.kind)) + " on " + row.target);
    if (row.starter) {
      ASSERT_TRUE(starter.has_value());
      EXPECT_EQ(*starter, *row.starter);
    } else {
      ASSERT_FALSE(starter.has_value());
      EXPECT_EQ(starter.error(), "an installer of kind " +
                                     std::string(installer_kind_name(row.kind)) +
                                     " cannot be started on " + row.target);
    }
  }
}

}  // namespace
}  // namespace qv
