// The installation of a verified update, the parts that need no platform: the
// download's status text, the installer kind by the downloaded bytes (taking the installer out
// of a ZIP archive), the installer's file name, the installer command lines with Windows
// argument quoting, and the texts of ShellExecuteW's results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv {

// "`Download request failed with status: 404 Not Found`": the message between backquotes, the
// status code followed by its registered reason phrase (the code alone when it has none).
std::string download_status_error(int status);

// What the downloaded bytes are, by their first bytes.
enum class PackageFormat {
  Zip,   // "PK" 03 04, "PK" 05 06 or "PK" 07 08: an archive holding the installer
  Nsis,  // "MZ": an NSIS installer (.exe)
  Msi,   // D0 CF 11 E0 A1 B1 1A E1: an MSI package (.msi)
  Deb,   // "!<arch>\n": a Debian package (.deb), for the Linux build
};

// Fails with kInvalidBinaryFormat for anything else.
Result<PackageFormat> detect_package_format(std::span<const unsigned char> bytes);

enum class InstallerKind { Nsis, Msi, Deb };

// "nsis", "msi", "deb": the installer kind's name as the update check's {{bundle_type}} and the
// "platforms" keys use it.
std::string_view installer_kind_name(InstallerKind kind);

// ".exe", ".msi", ".deb".
std::string_view installer_extension(InstallerKind kind);

struct Installer {
  InstallerKind kind = InstallerKind::Nsis;
  std::vector<unsigned char> bytes;
};

// The largest installer taken out of a ZIP archive.
inline constexpr std::size_t kMaxInstallerBytes = std::size_t{1} << 30;

// The installer in the downloaded bytes: the bytes themselves for an installer, or for a ZIP
// archive its first entry (in central directory order) that is a file at the archive's top level
// named "<something>.exe", ".msi" or ".deb" (exact lower-case extension), stored or deflated; the
// kind then follows the extension. Fails with kInvalidBinaryFormat for an unknown format.
Result<Installer> take_installer(std::vector<unsigned char> downloaded);

// "<product name>-<version>-installer.exe" (".msi", ".deb").
std::string installer_file_name(std::string_view product_name, std::string_view version,
                                InstallerKind kind);

// One argument quoted for CommandLineToArgvW (and the C runtime's parser): as it is unless it is
// empty or holds a blank, tab, line feed, vertical tab or double quote; otherwise in double
// quotes, with each run of backslashes before a double quote (or before the closing quote)
// doubled and each double quote escaped by a backslash.
std::string quote_windows_argument(std::string_view argument);

// "<system root>\System32\msiexec.exe", or "msiexec.exe" when SYSTEMROOT is unset (nothing).
std::string msiexec_path(std::optional<std::string_view> system_root);

// The program ShellExecuteW starts and its arguments, each already quoted where needed.
struct InstallerLaunch {
  std::string program;
  std::vector<std::string> arguments;

  // The arguments joined with single blanks: ShellExecuteW's lpParameters.
  std::string parameters() const;
};

// The downloaded installer with "/P", "/UPDATE", "/R", "/ARGS" and the shell's own arguments
// (program path excluded), each quoted.
InstallerLaunch nsis_launch(std::string_view installer_path,
                            std::span<const std::string> shell_arguments);

// msiexec with "/i", the installer path (quoted), "/passive", "/promptrestart",
// "AUTOLAUNCHAPP=True" and LAUNCHAPPARGS="<the shell's own arguments, each quoted, joined with
// blanks>", each double quote inside the property value written twice as msiexec wants it.
InstallerLaunch msi_launch(std::string_view installer_path,
                           std::span<const std::string> shell_arguments,
                           std::optional<std::string_view> system_root);

}  // namespace qv
