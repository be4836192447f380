/*
 * Pins how an installer kind is handed to the system that starts it. installer_handoff turns a
 * kind into a form and a content type, and check_installer_kind accepts or refuses a kind for a
 * system's form, with the target name used in the refusal text. The tests share no state, so they
 * can run in any order.
 */
#include "shell/update/update_launch.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

using Form = platform::InstallerHandoff::Form;

TEST(UpdateLaunch, TheDebianPackageIsOpenedUnderItsContentTypeTheOthersRun) {
  const platform::InstallerHandoff deb = installer_handoff(InstallerKind::Deb);
  EXPECT_EQ(deb.form, Form::kPackage);
  EXPECT_EQ(deb.content_type, "application/vnd.debian.binary-package");
  for (const InstallerKind kind : {InstallerKind::Nsis, InstallerKind::Msi}) {
    const platform::InstallerHandoff program = installer_handoff(kind);
    EXPECT_EQ(program.form, Form::kProgram) << installer_kind_name(kind);
    EXPECT_TRUE(program.content_type.empty()) << installer_kind_name(kind);
  }
}

TEST(UpdateLaunch, EachSystemStartsItsOwnInstallersOnly) {
  const struct {
    InstallerKind kind;
    Form system;  // Linux takes packages, Windows programs
    const char* target;
    bool fits;
  } rows[] = {
      {InstallerKind::Deb, Form::kPackage, "linux", true},
      {InstallerKind::Nsis, Form::kProgram, "windows", true},
      {InstallerKind::Msi, Form::kProgram, "windows", true},
      {InstallerKind::Nsis, Form::kPackage, "linux", false},
      {InstallerKind::Msi, Form::kPackage, "linux", false},
      {InstallerKind::Deb, Form::kProgram, "windows", false},
  };
  for (const auto& row : rows) {
    const Result<void> fits = check_installer_kind(row.kind, row.system, row.target);
    // Set before the expectations so that a failing one names its row; the rows share the same
    // lines of code.
    SCOPED_TRACE(std::string(installer_kind_name(row.kind)) + " on " + row.target);
    if (row.fits) {
      EXPECT_TRUE(fits.has_value()) << fits.error();
    } else {
      // Stops the test here, because error() may be read only when the result holds no value.
      ASSERT_FALSE(fits.has_value());
      EXPECT_EQ(fits.error(), "an installer of kind " + std::string(installer_kind_name(row.kind)) +
                                  " cannot be started on " + row.target);
    }
  }
}

}  // namespace
}  // namespace qv
