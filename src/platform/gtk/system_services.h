// The system's services on Linux: the XDG data folder, /proc for the program's own file and
// arguments, and GIO for the desktop's default application of a content type, which installs a
// package.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/system_services.h"

namespace qv::platform::gtk {

// The default application's display name; fails when the desktop has none for the type.
Result<std::string> default_application_for(std::string_view content_type);

// Starts the default application for `content_type` with `file`; not waited for.
Result<void> open_file_with_default_application(const std::filesystem::path& file,
                                                std::string_view content_type);

class LinuxSystemServices final : public SystemServices {
 public:
  // `identifier` names the application's data folder.
  explicit LinuxSystemServices(std::string identifier) : identifier_(std::move(identifier)) {}

  Result<std::filesystem::path> app_data_directory() const override;
  Result<void> create_directory(const std::filesystem::path& path) override;
  Result<std::filesystem::path> executable_path() const override;
  std::vector<std::string> command_line_arguments() const override;
  // Packages, opened by the desktop's default application for their content type.
  InstallerHandoff::Form installer_form() const override {
    return InstallerHandoff::Form::kPackage;
  }
  Result<void> check_installer(const InstallerHandoff& installer) override;
  Result<void> hand_over_installer(const InstallerHandoff& installer) override;

 private:
  std::string identifier_;
};

}  // namespace qv::platform::gtk
