#include "platform/win32/system_services.h"

// windows.h first: the shell's and the security headers build on its types.
#include <windows.h>
// Then the rest.
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/win32/wide_text.h"

namespace qv::platform::win32 {
namespace {

// COM for the calling thread while a shell call runs: ShellExecuteW may hand the work to a shell
// extension that needs it. A thread that already has COM in another mode keeps it.
class ComScope {
 public:
  ComScope() {
    const HRESULT result =
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    initialised_ = SUCCEEDED(result);
  }
  ~ComScope() {
    if (initialised_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool initialised_ = false;
};

struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};

struct CoTaskMemFreer {
  void operator()(void* memory) const { CoTaskMemFree(memory); }
};

// Text of the failure of a ShellExecuteW that returned `code` (32 or less) with `error` as the
// thread's last error.
std::string shell_failure_text(std::intptr_t code, DWORD error) {
  // These three results are the Win32 error codes of the same meaning.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_ACCESS_DENIED) {
    return system_error_text(static_cast<std::uint32_t>(code));
  }
  if (error != ERROR_SUCCESS) return system_error_text(error);
  return "ShellExecuteW failed with code " + std::to_string(code);
}

std::intptr_t shell_open(const std::wstring& file, const wchar_t* parameters, DWORD& error) {
  ComScope com;
  SetLastError(ERROR_SUCCESS);
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", file.c_str(), parameters, nullptr, SW_SHOW);
  error = GetLastError();
  return reinterpret_cast<std::intptr_t>(result);
}

std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

ProgramStart shell_execute_open(std::string_view program, std::string_view parameters) {
  const auto file = wide(program);
  const auto arguments = wide(parameters);
  if (!file || !arguments) {
    // As for a program that is not there: no such file can be named.
    return {ERROR_FILE_NOT_FOUND, "the program's path or its arguments are not valid UTF-8"};
  }
  DWORD error = ERROR_SUCCESS;
  const std::intptr_t code =
      shell_open(*file, arguments->empty() ? nullptr : arguments->c_str(), error);
  ProgramStart start;
  start.code = code;
  if (code <= 32) start.system_text = shell_failure_text(code, error);
  return start;
}

std::vector<std::string> command_line_arguments() {
  int count = 0;
  const std::unique_ptr<LPWSTR, LocalFreer> argv(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> arguments;
  if (!argv) return arguments;
  for (int i = 1; i < count; ++i) {
    const std::wstring_view argument(argv.get()[i]);
    if (auto text = narrow(argument)) {
      arguments.push_back(std::move(*text));
      continue;
    }
    // An unpaired surrogate cannot be UTF-8: it becomes U+FFFD, so the argument stays in its place.
    const int length = static_cast<int>(argument.size());
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, argument.data(), length, nullptr, 0, nullptr, nullptr);
    std::string lossy(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
    if (needed > 0) {
      WideCharToMultiByte(CP_UTF8, 0, argument.data(), length, lossy.data(), needed, nullptr,
                          nullptr);
    }
    arguments.push_back(std::move(lossy));
  }
  return arguments;
}

std::optional<std::string> shell_execute_failure(std::intptr_t result,
                                                 std::string_view os_error_text) {
  if (result > 32) return std::nullopt;
  switch (result) {
    case 0:
      return "the system is out of memory or resources";
    case 2:  // ERROR_FILE_NOT_FOUND
    case 3:  // ERROR_PATH_NOT_FOUND
    case 5:  // ERROR_ACCESS_DENIED
      return std::string(os_error_text);
    case 26:  // SE_ERR_SHARE
      return "a sharing violation occurred";
    case 27:  // SE_ERR_ASSOCINCOMPLETE
    case 31:  // SE_ERR_NOASSOC
      return "no application is associated with the installer";
    case 28:  // SE_ERR_DDETIMEOUT
    case 29:  // SE_ERR_DDEFAIL
    case 30:  // SE_ERR_DDEBUSY
      return "the DDE transaction failed";
    case 32:  // SE_ERR_DLLNOTFOUND
      return "the specified DLL was not found";
    default:
      return "ShellExecuteW failed with code " + std::to_string(result);
  }
}

Result<std::filesystem::path> roaming_app_data_folder() {
  PWSTR raw = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw);
  const std::unique_ptr<wchar_t, CoTaskMemFreer> folder(raw);
  if (FAILED(result) || !folder) {
    return fail("the roaming application data folder is not known: " +
                system_error_text(static_cast<std::uint32_t>(HRESULT_CODE(result))));
  }
  return std::filesystem::path(std::wstring(folder.get()));
}

std::string system_error_text(std::uint32_t code) {
  wchar_t* raw = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  const std::unique_ptr<wchar_t, LocalFreer> buffer(raw);
  if (length == 0 || !buffer) return "system error " + std::to_string(code);
  std::wstring_view text(buffer.get(), length);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  auto utf8 = narrow(text);
  return utf8 ? *utf8 : "system error " + std::to_string(code);
}

Result<std::filesystem::path> WindowsSystemServices::app_data_directory() const {
  Result<std::filesystem::path> roaming = roaming_app_data_folder();
  if (!roaming) return fail(std::move(roaming.error()));
  Result<std::wstring> name = wide(identifier_);
  if (!name) return fail("the application identifier is not valid text");
  return *roaming / *name;
}

Result<void> WindowsSystemServices::create_directory(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return fail("cannot create directory " + utf8(path) + ": " + error.message());
  if (!std::filesystem::is_directory(path, error)) {
    return fail("cannot create directory " + utf8(path) + ": it is not a folder");
  }
  // The engine writes its files later and quietly; an unusable folder has to show now.
  const std::filesystem::path probe =
      path / (L".write-check-" + std::to_wstring(GetCurrentProcessId()));
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return fail("cannot write to directory " + utf8(path) + ": " +
                system_error_text(GetLastError()));
  }
  CloseHandle(file);
  return {};
}

Result<std::filesystem::path> WindowsSystemServices::executable_path() const {
  std::wstring buffer(MAX_PATH, L'\0');
  // Long paths: the buffer grows until the name fits, up to the longest path the system has.
  while (buffer.size() <= 32768) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD written = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (written == 0) {
      return fail("cannot determine the program's own path: " + system_error_text(GetLastError()));
    }
    if (written < size) {
      buffer.resize(written);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
  return fail("cannot determine the program's own path: it is too long");
}

Result<void> WindowsSystemServices::check_installer(const InstallerHandoff& installer) {
  if (installer.form != InstallerHandoff::Form::kProgram) {
    return fail("an installer package cannot be opened on this system");
  }
  return {};
}

Result<void> WindowsSystemServices::hand_over_installer(const InstallerHandoff& installer) {
  if (auto checked = check_installer(installer); !checked) return checked;
  const ProgramStart start = shell_execute_open(installer.program, installer.parameters);
  if (auto failure = shell_execute_failure(start.code, start.system_text)) return fail(*failure);
  return {};
}

}  // namespace qv::platform::win32
