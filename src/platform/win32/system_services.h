// What the Windows backend asks of the system shell and the file system: starting programs and
// URLs, the program's own arguments, known folders and private files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/application.h"
#include "platform/url_opener.h"

namespace qv::platform::win32 {

// ShellExecuteW with the verb "open" and SW_SHOW; the system's text for the failures that have one.
ProgramStart shell_execute_open(std::string_view program, std::string_view parameters);

// The URL opener facility: the URL handed to ShellExecuteW "open".
class ShellUrlOpener final : public UrlOpener {
 public:
  Result<void> open_url(std::string_view url) override;
};

// The process's arguments from its command line (CommandLineToArgvW), program path excluded.
std::vector<std::string> command_line_arguments();

// FOLDERID_RoamingAppData.
Result<std::filesystem::path> roaming_app_data_folder();

// A new folder under `parent` named `folder_prefix` and random characters, whose access list
// admits only the current user, holding a new file `file_name` with `bytes`.
Result<std::filesystem::path> write_private_file(const std::filesystem::path& parent,
                                                 std::string_view folder_prefix,
                                                 std::string_view file_name,
                                                 std::span<const unsigned char> bytes);

// The system's text for a Win32 error code, in UTF-8, without the trailing line break.
std::string system_error_text(std::uint32_t code);

}  // namespace qv::platform::win32
