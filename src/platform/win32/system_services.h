// What the Windows backend asks of the system shell and the file system: starting programs, the
// program's own arguments and file, known folders, and the system's error texts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/system_services.h"

namespace qv::platform::win32 {

// What the system shell answered when asked to start a program: ShellExecuteW's value, above 32
// once the program runs, else the reason it does not; with the system's own text for that reason
// where it has one.
struct ProgramStart {
  std::intptr_t code = 0;
  std::string system_text;
};
inline constexpr std::intptr_t kNoAssociation = 31;

// ShellExecuteW with the verb "open" and SW_SHOW; the system's text for the failures that have one.
ProgramStart shell_execute_open(std::string_view program, std::string_view parameters);

// Nothing for a ShellExecuteW result above 32 (the installer runs); otherwise the failure's
// text. `os_error_text` is the operating system's text for the result, used for file not found
// (2), path not found (3) and access denied (5).
std::optional<std::string> shell_execute_failure(std::intptr_t result,
                                                 std::string_view os_error_text);

// The process's arguments from its command line (CommandLineToArgvW), program path excluded.
std::vector<std::string> command_line_arguments();

// FOLDERID_RoamingAppData.
Result<std::filesystem::path> roaming_app_data_folder();

// The system's services on Windows: the roaming application data folder, the module's own file,
// the command line, and ShellExecuteW for installers.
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
  // Installer programs, started by the system shell.
  InstallerHandoff::Form installer_form() const override {
    return InstallerHandoff::Form::kProgram;
  }
  Result<void> check_installer(const InstallerHandoff& installer) override;
  Result<void> hand_over_installer(const InstallerHandoff& installer) override;

 private:
  std::string identifier_;
};

// The system's text for a Win32 error code, in UTF-8, without the trailing line break.
std::string system_error_text(std::uint32_t code);

}  // namespace qv::platform::win32
