// What the application asks of the system it runs on: its folders, its own file and arguments,
// and the programs that open files or run installers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv::platform {

// What the system shell answered when asked to start a program: ShellExecuteW's value, above 32
// once the program runs, else the reason it does not; with the system's own text for that reason
// where it has one. Systems without such a shell answer 31: nothing is associated.
struct ProgramStart {
  std::intptr_t code = 0;
  std::string system_text;
};
inline constexpr std::intptr_t kNoAssociation = 31;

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
  // The display name of the system's default application for files of `content_type` (a MIME
  // type); fails when there is none. Any thread.
  virtual Result<std::string> default_application_for(std::string_view content_type) = 0;
  // Starts the system's default application for `content_type` on `file`, without waiting for
  // it; fails with the system's text. Any thread.
  virtual Result<void> open_file(const std::filesystem::path& file,
                                 std::string_view content_type) = 0;
  // Starts `program` (UTF-8) with `parameters`, one command-line text, through the system shell
  // with the verb "open" and a normal window, without waiting for it. Any thread.
  virtual ProgramStart shell_execute(std::string_view program, std::string_view parameters) = 0;
};

}  // namespace qv::platform
