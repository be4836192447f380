#include "platform/win32/system_services.h"

// windows.h first: the shell's and the security headers build on its types.
#include <windows.h>
// Then the rest.
#include <aclapi.h>
#include <bcrypt.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

namespace qv::platform::win32 {
namespace {

// COM for the calling thread while a shell call runs: ShellExecuteW may hand the work to a shell
// extension that needs it. A thread that already has COM in another mode keeps it.
class ComScope {
 public:
  ComScope() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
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

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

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

// The access list that admits the process's user alone, with full control, inherited by what is
// made inside; the security descriptor holding it is protected from inheriting the parent's.
class PrivateSecurity {
 public:
  Result<void> build() {
    HANDLE raw_token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) {
      return fail(system_error_text(GetLastError()));
    }
    const UniqueHandle token(raw_token);
    DWORD size = 0;
    GetTokenInformation(raw_token, TokenUser, nullptr, 0, &size);
    if (size == 0) return fail(system_error_text(GetLastError()));
    user_.resize(size);
    if (!GetTokenInformation(raw_token, TokenUser, user_.data(), size, &size)) {
      return fail(system_error_text(GetLastError()));
    }
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    const DWORD acl_size = static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) -
                                              sizeof(DWORD) + GetLengthSid(sid));
    acl_.resize(acl_size);
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                               FILE_ALL_ACCESS, sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      return fail(system_error_text(GetLastError()));
    }
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    return {};
  }

  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  // DWORD-aligned storage for the token's answer and the access list.
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

Result<std::wstring> random_suffix() {
  constexpr wchar_t kAlphabet[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::size_t kAlphabetSize = sizeof(kAlphabet) / sizeof(kAlphabet[0]) - 1;
  unsigned char random[12];
  const NTSTATUS status =
      BCryptGenRandom(nullptr, random, sizeof(random), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) return fail("the system's random numbers are not available");
  std::wstring suffix;
  for (const unsigned char byte : random) suffix += kAlphabet[byte % kAlphabetSize];
  return suffix;
}

Result<void> write_all(HANDLE file, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (DWORD{1} << 30) ? (DWORD{1} << 30)
                                                        : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
      return fail(system_error_text(GetLastError()));
    }
    if (written == 0) return fail("nothing could be written");
    bytes = bytes.subspan(written);
  }
  return {};
}

std::string display(const std::filesystem::path& path) {
  auto text = narrow(path.native());
  return text ? *text : std::string("(a path that is not Unicode)");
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

Result<void> ShellUrlOpener::open_url(std::string_view url) {
  const auto target = wide(url);
  if (!target) return fail("the URL is not valid UTF-8");
  DWORD error = ERROR_SUCCESS;
  const std::intptr_t code = shell_open(*target, nullptr, error);
  if (code <= 32) return fail(shell_failure_text(code, error));
  return {};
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

Result<std::filesystem::path> write_private_file(const std::filesystem::path& parent,
                                                 std::string_view folder_prefix,
                                                 std::string_view file_name,
                                                 std::span<const unsigned char> bytes) {
  if (file_name.empty() || file_name.find_first_of("/\\:") != std::string_view::npos ||
      file_name == "." || file_name == "..") {
    return fail("not a plain file name: " + std::string(file_name));
  }
  const auto prefix = wide(folder_prefix);
  const auto name = wide(file_name);
  if (!prefix || !name) return fail("the folder prefix or the file name is not valid UTF-8");

  PrivateSecurity security;
  if (auto built = security.build(); !built) {
    return fail("cannot make an access list for the current user: " + built.error());
  }

  std::filesystem::path folder;
  bool made = false;
  for (int attempt = 0; attempt < 100 && !made; ++attempt) {
    const auto suffix = random_suffix();
    if (!suffix) return fail(suffix.error());
    folder = parent / (*prefix + *suffix);
    if (CreateDirectoryW(folder.c_str(), security.attributes())) {
      made = true;
    } else if (const DWORD error = GetLastError(); error != ERROR_ALREADY_EXISTS) {
      return fail("cannot create a folder in " + display(parent) + ": " + system_error_text(error));
    }
  }
  if (!made) return fail("cannot create a folder in " + display(parent) + ": every name was taken");

  const std::filesystem::path file = folder / *name;
  // The file takes the folder's access list by inheritance.
  UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    RemoveDirectoryW(folder.c_str());
    return fail("cannot create " + display(file) + ": " + system_error_text(error));
  }
  Result<void> written = write_all(handle.get(), bytes);
  // A full disk may only show when the file is closed.
  if (!CloseHandle(handle.release()) && written) written = fail(system_error_text(GetLastError()));
  if (!written) {
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
    return fail("cannot write " + display(file) + ": " + written.error());
  }
  return file;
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

}  // namespace qv::platform::win32
