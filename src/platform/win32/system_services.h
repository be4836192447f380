// What the Windows backend asks of the system shell and the file system: starting programs, the
// program's own arguments and file, known folders, and the system's error texts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/system_services.h"

namespace qv::platform::win32 {

// ShellExecuteW with the verb "open" and SW_SHOW; the system's text for the failures that have one.
ProgramStart shell_execute_open(std::string_view program, std::string_view parameters);

// The process's arguments from its command line (CommandLineToArgvW), program path excluded.
std::vector<std::string> command_line_arguments();

// FOLDERID_RoamingAppData.
Result<std::filesystem::path> roaming_app_data_folder();


// The system's services on Windows: the roaming application data folder, the module's own file,
// the command line, and ShellExecuteW; Windows opens no file by its content type.
class WindowsSystemServices final : public SystemServices {
 public:
  // `identifier` names the application's data folder.
  explicit WindowsSystemServices(std::string identifier) : identifier_(std::move(identifier)) {}

  Result<std::filesystem::path> app_data_directory() const override;
  Result<void> create_directory(const std::filesystem::path& path) override;
  Result<std::filesystem::path> executable_path() const override;
  std::vector<std::string> command_line_arguments() const override {
    return win32::command_line_arguments();
  }
  Result<std::string> default_application_for(std::string_view content_type) override;
  Result<void> open_file(const std::filesystem::path& file,
                         std::string_view content_type) override;
  ProgramStart shell_execute(std::string_view program, std::string_view parameters) override {
    return shell_execute_open(program, parameters);
  }

 private:
  std::string identifier_;
};

// The system's text for a Win32 error code, in UTF-8, without the trailing line break.
std::string system_error_text(std::uint32_t code);

}  // namespace qv::platform::win32
