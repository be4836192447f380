// The system's services on Linux: the XDG data folder, /proc for the program's own file and
// arguments, and GIO for the desktop's default application of a content type.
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
  Result<std::string> default_application_for(std::string_view content_type) override {
    return gtk::default_application_for(content_type);
  }
  Result<void> open_file(const std::filesystem::path& file,
                         std::string_view content_type) override {
    return open_file_with_default_application(file, content_type);
  }
  // No system shell: nothing is associated.
  ProgramStart shell_execute(std::string_view, std::string_view) override {
    return {kNoAssociation, {}};
  }

 private:
  std::string identifier_;
};

}  // namespace qv::platform::gtk
