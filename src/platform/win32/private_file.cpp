/*
 * Writes bytes to a new file inside a newly made, randomly named folder that only the current user
 * can open. The access list is built first and goes on the folder at creation, so the folder never
 * exists with wider access. The file is then created inside, filled and closed, and its path is
 * returned. Once the folder exists, a failing step removes what was made before it reports the
 * error.
 */
#include "platform/win32/private_file.h"

#include <windows.h>

#include <aclapi.h>
#include <bcrypt.h>

#include <memory>
#include <string>

#include "platform/win32/system_services.h"
#include "platform/win32/wide_text.h"

namespace qv::platform::win32 {
namespace {

// Win32 marks "no handle" as null in some calls and as INVALID_HANDLE_VALUE in others, such as
// CreateFileW; neither may be closed.
struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The access list that admits the process's user alone, with full control, inherited by what is
// made inside; the security descriptor holding it is protected from inheriting the parent's.
class PrivateSecurity {
 public:
  // Must succeed before attributes() is used. The attributes point to the descriptor and the
  // descriptor to acl_, so the object has to stay in place, unmoved, until the folder is made.
  Result<void> build() {
    HANDLE raw_token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) {
      return fail(system_error_text(GetLastError()));
    }
    const UniqueHandle token(raw_token);
    DWORD size = 0;
    // This call is expected to fail: it only reports the size needed, so size is checked and not
    // the result.
    GetTokenInformation(raw_token, TokenUser, nullptr, 0, &size);
    if (size == 0) return fail(system_error_text(GetLastError()));
    user_.resize(size);
    if (!GetTokenInformation(raw_token, TokenUser, user_.data(), size, &size)) {
      return fail(system_error_text(GetLastError()));
    }
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    // The entry's struct already counts the SID's first DWORD, hence the subtraction. For a
    // 28-byte SID: 8 + 12 - 4 + 28 = 44 bytes.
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
  // The 1 taken off is the terminating null, leaving 36 characters; a random byte of 255 gives 255
  // % 36 = 3, the letter d.
  constexpr std::size_t kAlphabetSize = sizeof(kAlphabet) / sizeof(kAlphabet[0]) - 1;
  unsigned char random[12];
  const NTSTATUS status =
      BCryptGenRandom(nullptr, random, sizeof(random), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) return fail("the system's random numbers are not available");
  std::wstring suffix;
  for (const unsigned char byte : random) suffix += kAlphabet[byte % kAlphabetSize];
  return suffix;
}

// WriteFile takes a 32-bit count, so large input goes in pieces of at most 1 GiB: 2.5 GiB takes at
// least three calls. Empty input succeeds without a write and leaves an empty file.
Result<void> write_all(HANDLE file, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    const DWORD chunk =
        bytes.size() > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
      return fail(system_error_text(GetLastError()));
    }
    // Without progress the loop would never end.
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

Result<std::filesystem::path> AclPrivateFiles::write_private_file(
    const std::filesystem::path& parent, std::string_view folder_prefix, std::string_view file_name,
    std::span<const unsigned char> bytes) {
  // A separator or ".." could lead out of the private folder, and a colon could name a drive or an
  // alternate stream.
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
  // Only a name already taken leads to another try, with a new suffix. An existing folder is never
  // reused, since it would keep its own access list.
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
    // Read before the clean-up, which can overwrite the thread's last error.
    const DWORD error = GetLastError();
    RemoveDirectoryW(folder.c_str());
    return fail("cannot create " + display(file) + ": " + system_error_text(error));
  }
  // The handle is released before it is closed, so it isn't closed twice, and a write error takes
  // precedence over one from closing.
  Result<void> written = write_all(handle.get(), bytes);
  // A full disk may only show when the file is closed.
  if (!CloseHandle(handle.release()) && written) written = fail(system_error_text(GetLastError()));
  // The file is closed by now; opened without sharing, it couldn't be deleted earlier. It goes
  // before the folder because RemoveDirectoryW only removes empty ones.
  if (!written) {
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
    return fail("cannot write " + display(file) + ": " + written.error());
  }
  return file;
}

}  // namespace qv::platform::win32
