// What the application asks of the system it runs on: its folders, its own file and arguments,
// and handing an installer to the system in the system's own way.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv::platform {

// An installer as the system is handed it, in the system's own way: a package that the desktop's
// installer for its content type opens (Linux), or an installer program started with one
// command-line text (Windows: the installer itself, or msiexec for a package).
struct InstallerHandoff {
  enum class Form { kPackage, kProgram };
  Form form = Form::kPackage;
  std::filesystem::path file;  // the installer, once written
  std::string content_type;    // a package's
  std::string program;         // a program's, UTF-8: what to start
  std::string parameters;      // and its command line
};

class SystemServices {
 public:
  virtual ~SystemServices() = default;
  // The current user's folder for application data with the application's identifier appended.
  virtual Result<std::filesystem::path> app_data_directory() const = 0;
  // Creates the folder and any missing parents; an existing one is fine. Fails, with the system's
  // text, unless the folder ends up usable for writing.
  virtual Result<void> create_directory(const std::filesystem::path& path) = 0;
  // The program's own file. Any thread.
  virtual Result<std::filesystem::path> executable_path() const = 0;
  // The program's own command-line arguments, its path excluded, as UTF-8. Any thread.
  virtual std::vector<std::string> command_line_arguments() const = 0;
  // The form of installer this system is handed.
  virtual InstallerHandoff::Form installer_form() const = 0;
  // Whether the system would take `installer`, checked before it is written and the windows
  // close: fails with the system's text (no desktop application opens packages of its type, say).
  // Any thread.
  virtual Result<void> check_installer(const InstallerHandoff& installer) = 0;
  // Hands the written installer to the system and does not wait for it; fails with the system's
  // text. Main thread.
  virtual Result<void> hand_over_installer(const InstallerHandoff& installer) = 0;
};

}  // namespace qv::platform
