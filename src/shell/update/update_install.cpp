#include "shell/update/update_install.h"

#include <algorithm>
#include <array>

#include "base/http_status.h"
#include "base/zip_reader.h"
#include "shell/update/update_texts.h"

namespace qv {
namespace {

bool starts_with(std::span<const unsigned char> bytes, std::span<const unsigned char> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The kind named by a top-level file name's extension, if it names one.
std::optional<InstallerKind> kind_by_name(std::string_view name) {
  if (name.find_first_of("/\\") != std::string_view::npos) return std::nullopt;
  for (const InstallerKind kind : {InstallerKind::Nsis, InstallerKind::Msi, InstallerKind::Deb}) {
    const std::string_view extension = installer_extension(kind);
    if (name.size() > extension.size() && name.ends_with(extension)) return kind;
  }
  return std::nullopt;
}

}  // namespace

std::string download_status_error(int status) {
  std::string message = std::string(kDownloadStatusFailed) + std::to_string(status);
  if (const std::string_view reason = http_reason_phrase(status); !reason.empty()) {
    message += ' ';
    message += reason;
  }
  return "`" + message + "`";
}

Result<PackageFormat> detect_package_format(std::span<const unsigned char> bytes) {
  static constexpr std::array<unsigned char, 4> kZipEntry = {'P', 'K', 0x03, 0x04};
  static constexpr std::array<unsigned char, 4> kZipEmpty = {'P', 'K', 0x05, 0x06};
  static constexpr std::array<unsigned char, 4> kZipSpanned = {'P', 'K', 0x07, 0x08};
  static constexpr std::array<unsigned char, 2> kExe = {'M', 'Z'};
  static constexpr std::array<unsigned char, 8> kMsi = {0xD0, 0xCF, 0x11, 0xE0,
                                                        0xA1, 0xB1, 0x1A, 0xE1};
  static constexpr std::array<unsigned char, 8> kDeb = {'!', '<', 'a', 'r', 'c', 'h', '>', '\n'};
  if (starts_with(bytes, kZipEntry) || starts_with(bytes, kZipEmpty) ||
      starts_with(bytes, kZipSpanned)) {
    return PackageFormat::Zip;
  }
  if (starts_with(bytes, kExe)) return PackageFormat::Nsis;
  if (starts_with(bytes, kMsi)) return PackageFormat::Msi;
  if (starts_with(bytes, kDeb)) return PackageFormat::Deb;
  return fail(kInvalidBinaryFormat);
}

std::string_view installer_kind_name(InstallerKind kind) {
  switch (kind) {
    case InstallerKind::Nsis:
      return "nsis";
    case InstallerKind::Msi:
      return "msi";
    case InstallerKind::Deb:
      return "deb";
  }
  return "unknown";
}

std::string_view installer_extension(InstallerKind kind) {
  switch (kind) {
    case InstallerKind::Nsis:
      return ".exe";
    case InstallerKind::Msi:
      return ".msi";
    case InstallerKind::Deb:
      return ".deb";
  }
  return "";
}

Result<Installer> take_installer(std::vector<unsigned char> downloaded) {
  const auto format = detect_package_format(downloaded);
  if (!format) return fail(format.error());
  switch (*format) {
    case PackageFormat::Nsis:
      return Installer{InstallerKind::Nsis, std::move(downloaded)};
    case PackageFormat::Msi:
      return Installer{InstallerKind::Msi, std::move(downloaded)};
    case PackageFormat::Deb:
      return Installer{InstallerKind::Deb, std::move(downloaded)};
    case PackageFormat::Zip:
      break;
  }
  const auto entries = zip_entries(downloaded);
  if (!entries) return fail("invalid updater archive: " + entries.error());
  for (const ZipEntry& entry : *entries) {
    const auto kind = kind_by_name(entry.name);
    if (!kind) continue;
    auto bytes = zip_extract(downloaded, entry, kMaxInstallerBytes);
    if (!bytes) return fail("invalid updater archive: " + bytes.error());
    return Installer{*kind, std::move(*bytes)};
  }
  return fail("the updater archive holds no installer (.exe, .msi or .deb)");
}

std::string installer_file_name(std::string_view product_name, std::string_view version,
                                InstallerKind kind) {
  return std::string(product_name) + "-" + std::string(version) + "-installer" +
         std::string(installer_extension(kind));
}

std::string quote_windows_argument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string out = "\"";
  std::size_t i = 0;
  while (true) {
    std::size_t backslashes = 0;
    while (i < argument.size() && argument[i] == '\\') {
      ++backslashes;
      ++i;
    }
    if (i == argument.size()) {
      out.append(backslashes * 2, '\\');  // doubled before the closing quote
      break;
    }
    if (argument[i] == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    out += argument[i];
    ++i;
  }
  out += '"';
  return out;
}

std::string msiexec_path(std::optional<std::string_view> system_root) {
  if (!system_root) return "msiexec.exe";
  return std::string(*system_root) + "\\System32\\msiexec.exe";
}

std::string InstallerLaunch::parameters() const {
  std::string out;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) out += ' ';
    out += arguments[i];
  }
  return out;
}

InstallerLaunch nsis_launch(std::string_view installer_path,
                            std::span<const std::string> shell_arguments) {
  InstallerLaunch launch;
  launch.program = std::string(installer_path);
  launch.arguments = {"/P", "/UPDATE", "/R", "/ARGS"};
  for (const std::string& argument : shell_arguments) {
    launch.arguments.push_back(quote_windows_argument(argument));
  }
  return launch;
}

InstallerLaunch msi_launch(std::string_view installer_path,
                           std::span<const std::string> shell_arguments,
                           std::optional<std::string_view> system_root) {
  std::string value;
  for (std::size_t i = 0; i < shell_arguments.size(); ++i) {
    if (i > 0) value += ' ';
    value += quote_windows_argument(shell_arguments[i]);
  }
  std::string property = "LAUNCHAPPARGS=\"";
  for (const char c : value) {
    property += c;
    if (c == '"') property += '"';
  }
  property += '"';

  InstallerLaunch launch;
  launch.program = msiexec_path(system_root);
  launch.arguments = {"/i",
                      quote_windows_argument(installer_path),
                      "/passive",
                      "/promptrestart",
                      "AUTOLAUNCHAPP=True",
                      std::move(property)};
  return launch;
}

}  // namespace qv
