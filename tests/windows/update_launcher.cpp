// Starts an installer the way the update task does: the command line made by nsis_launch or
// msi_launch, handed to ShellExecuteW ("open"). Unlike the task it then waits for the installer
// (or msiexec) to end and ends with its exit code, so that the test knows when to look.
//   update_launcher nsis|msi <installer> <arguments file>
// The arguments file holds the program's own arguments, UTF-8, each ended by a NUL byte (so that
// they reach the command line builder untouched by any quoting on the way here). The program and
// parameters handed to ShellExecuteW are written to standard output.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/update/update_install.h"

namespace {

std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), L'\0');
  if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
  return out;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 4) {
    std::fprintf(stderr, "usage: update_launcher nsis|msi <installer> <arguments file>\n");
    return 2;
  }
  const std::string kind = utf8(argv[1]);
  const std::string installer = utf8(argv[2]);
  std::ifstream in(std::filesystem::path(argv[3]), std::ios::binary);
  LocalFree(argv);
  if (!in) {
    std::fprintf(stderr, "update_launcher: cannot read the arguments file\n");
    return 2;
  }
  std::ostringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\0', start);
    if (end == std::string::npos) break;
    arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }

  qv::InstallerLaunch launch;
  if (kind == "nsis") {
    launch = qv::nsis_launch(installer, arguments);
  } else if (kind == "msi") {
    std::optional<std::string> system_root;
    if (const char* root = std::getenv("SYSTEMROOT")) system_root = root;
    launch = qv::msi_launch(installer, arguments, system_root);
  } else {
    std::fprintf(stderr, "update_launcher: unknown kind %s\n", kind.c_str());
    return 2;
  }
  const std::string parameters = launch.parameters();
  std::printf("%s\n%s\n", launch.program.c_str(), parameters.c_str());
  std::fflush(stdout);

  const std::wstring program = wide(launch.program);
  const std::wstring wide_parameters = wide(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = program.c_str();
  info.lpParameters = wide_parameters.c_str();
  info.nShow = SW_SHOW;
  if (!ShellExecuteExW(&info) || info.hProcess == nullptr) {
    std::fprintf(stderr, "update_launcher: ShellExecuteExW failed (%lu)\n", GetLastError());
    return 3;
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  return static_cast<int>(code);
}
