// The system shell and the file system as the Windows backend uses them: programs and URLs started
// through ShellExecuteW (received by a recorder program), the program's own arguments, and
// private files with their access lists read back from the system.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types they use.
#include <aclapi.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/private_file.h"
#include "platform/win32/system_services.h"
#include "platform/win32/url_opener.h"
#include "platform/win32/wide_text.h"
#include "shell/update/update_install.h"
#include "test_process.h"

namespace {

// The application's private files on Windows, as the update task writes its installer.
qv::Result<std::filesystem::path> write_private_file(const std::filesystem::path& parent,
                                                     std::string_view folder_prefix,
                                                     std::string_view file_name,
                                                     std::span<const unsigned char> bytes) {
  // The object that makes the private file is a temporary, so the cases below share no state
  // through it.
  return qv::platform::win32::AclPrivateFiles().write_private_file(parent, folder_prefix, file_name,
                                                                   bytes);
}

namespace fs = std::filesystem;
using qv::platform::win32::command_line_arguments;
using qv::platform::win32::shell_execute_failure;
using qv::platform::win32::shell_execute_open;
using qv::platform::win32::ShellUrlOpener;
using qv::platform::win32::system_error_text;

// The path must be well-formed UTF-16: the conversion's result is dereferenced without a check.
std::string utf8(const fs::path& path) {
  return *qv::platform::win32::narrow(path.native());
}

// Wine's ntdll exports wine_get_version and Windows' own does not. Every Win32 process has ntdll
// loaded, so the module handle needs no LoadLibrary and no release.
bool under_wine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Binary mode keeps carriage returns and NULs as they are in the file. A file that is missing or
// cannot be opened reads as an empty string, which recorded() takes for "not there yet".
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A fresh folder of the test's own under the system's temporary folder, removed at the end.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::wstring& stem) {
    // The process ID keeps test programs running at the same time apart, and the tick count keeps
    // apart folders made at different times: stem "private" gives a name like private-1234-567890.
    path_ = fs::temp_directory_path() / (stem + L"-" + std::to_wstring(GetCurrentProcessId()) +
                                         L"-" + std::to_wstring(GetTickCount64()));
    fs::create_directories(path_);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    // The overload with an error code does not throw on a file system error, which matters in a
    // destructor: a file still held open by a started program must not end the test run.
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

fs::path recorder() {
  // The recorder has to lie in the same folder as this test's own executable.
  return qv::testing::own_executable_path().parent_path() / "shell_recorder.exe";
}

// One run of the recorder: its raw command line, then its arguments without the program's name.
struct Record {
  std::string command_line;
  std::vector<std::string> arguments;
};

// Runs `start`, which starts the recorder somehow, and reads what the recorder recorded.
Record recorded(const std::function<void()>& start) {
  // A new folder for each call, so that the record of an earlier run is not taken for this one's.
  TemporaryFolder folder(L"recorder");
  const fs::path output = folder.path() / "record";
  // A started program gets its copy of the environment when it is created. The variable must
  // therefore be set before `start` runs, and `start` must have launched the recorder by the time
  // it returns, since the variable is cleared right after.
  SetEnvironmentVariableW(L"QV_RECORDER_OUTPUT", output.c_str());
  start();
  SetEnvironmentVariableW(L"QV_RECORDER_OUTPUT", nullptr);
  // Only so that a recorder that never ran fails the test rather than hanging it.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // The name can show before the file may be opened: the recorder's rename holds the file open
  // for a moment, and under Wine that shuts other openers out.
  std::string text;
  // Empty text covers both a missing file and one that cannot be opened yet. A finished record is
  // never empty, because the recorder ends even an empty field with a NUL.
  while ((text = read_text(output)).empty() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Record record;
  std::size_t begin = 0;
  bool first = true;
  // Each NUL ends a field, so empty arguments survive. For "x --y", NUL, "--y", NUL, NUL: the
  // first end is 5 and gives the command line, the next is 9 and gives "--y", then begin and end
  // are both 10 and give "". The search from 11 finds nothing and the loop stops.
  for (std::size_t end = text.find('\0'); end != std::string::npos;
       begin = end + 1, end = text.find('\0', begin)) {
    std::string field = text.substr(begin, end - begin);
    if (first) {
      record.command_line = std::move(field);
      first = false;
    } else {
      record.arguments.push_back(std::move(field));
    }
  }
  // Still true only when no field was found, as after the wait ran out. The caller then gets an
  // empty record.
  EXPECT_FALSE(first) << "the recorder recorded nothing";
  return record;
}

// Each entry is a quoting case of its own: no quotes needed, a blank, inner quotes, a final
// backslash that would otherwise escape the closing quote, backslashes that stay literal because
// no quote follows, an empty argument that exists only as a pair of quotes, and text beyond ASCII.
const std::vector<std::string> kAwkwardArguments = {
    "--plain", "with blank", "say \"hi\"", "trail\\", "back\\\\slash", "", "Кворвейн",
};

TEST(CommandLineArguments, AreParsedAsWindowsQuotesThemWithoutTheProgram) {
  const Record record = recorded([] {
    // Quoted by hand, so the expectation does not rest on the program's own quoting. Backslashes
    // are halved only before a quote: two before the closing quote of "trail" mean one, while the
    // two inside back\\slash both stay. The string is not const because CreateProcessW may write
    // to the command line it is given.
    std::wstring line = L"\"" + recorder().native() +
                        L"\" --plain \"with blank\" \"say \\\"hi\\\"\" \"trail\\\\\" back\\\\slash "
                        L"\"\" \u041a\u0432\u043e\u0440\u0432\u0435\u0439\u043d";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // The null environment lets the recorder inherit this process's, with QV_RECORDER_OUTPUT in
    // it. A failed assertion leaves only this lambda, and recorded() then waits out its two
    // minutes.
    ASSERT_TRUE(CreateProcessW(recorder().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
        << GetLastError();
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  });
  EXPECT_EQ(record.arguments, kAwkwardArguments);
}

TEST(ShellExecuteOpen, StartsAnInstallerWithExactlyItsArguments) {
  // The installer's path holds blanks, as a user's temporary folder may.
  TemporaryFolder folder(L"shell execute with blanks");
  const fs::path installer = folder.path() / "an installer.exe";
  fs::copy_file(recorder(), installer);
  const qv::InstallerLaunch launch = qv::nsis_launch(utf8(installer), kAwkwardArguments);

  qv::platform::win32::ProgramStart start;
  const Record record =
      recorded([&] { start = shell_execute_open(launch.program, launch.parameters()); });
  // ShellExecuteW reports success with a value above 32; 32 and below are failures.
  EXPECT_GT(start.code, 32) << start.system_text;
  // The update's own switches come first and the program's arguments follow /ARGS in their order.
  // Comparing the whole list also catches an argument that was split, joined, dropped or added.
  std::vector<std::string> expected = {"/P", "/UPDATE", "/R", "/ARGS"};
  expected.insert(expected.end(), kAwkwardArguments.begin(), kAwkwardArguments.end());
  EXPECT_EQ(record.arguments, expected);
}

TEST(ShellExecuteOpen, HandsTheParametersOverAsTheyAre) {
  // msiexec reads its own command line: what it gets must be the parameters, byte for byte.
  const qv::InstallerLaunch launch =
      qv::msi_launch("C:\\Users\\A User\\Temp\\x.msi", kAwkwardArguments, std::nullopt);
  qv::platform::win32::ProgramStart start;
  const Record record =
      recorded([&] { start = shell_execute_open(utf8(recorder()), launch.parameters()); });
  EXPECT_GT(start.code, 32) << start.system_text;
  const std::string parameters = launch.parameters();
  // Has to stop the test here: with a shorter command line the subtraction below would wrap around
  // and substr would throw.
  ASSERT_GE(record.command_line.size(), parameters.size()) << record.command_line;
  // The line begins with the program's name, which the system puts there, so only its end is
  // compared. With 50 characters recorded and 30 of parameters, the comparison starts at 20.
  EXPECT_EQ(record.command_line.substr(record.command_line.size() - parameters.size()), parameters)
      << record.command_line;
}

// The text of a failed start, by ShellExecuteW's code.
TEST(ShellExecuteResult, TextPerCode) {
  // 33 is the first code that counts as a success, for which there is no text; 32, in the table,
  // is the last failure.
  EXPECT_FALSE(shell_execute_failure(33, "x").has_value());
  EXPECT_FALSE(shell_execute_failure(42, "x").has_value());
  // Codes 2, 3 and 5 pass the system's text through. The others listed have a fixed text or, like
  // 8 or -1, a general one that names the number, and the system's text must not show up in it.
  const std::pair<std::intptr_t, std::string> table[] = {
      {0, "the system is out of memory or resources"},
      {2, "OS: file not found"},
      {3, "OS: file not found"},
      {5, "OS: file not found"},
      {26, "a sharing violation occurred"},
      {27, "no application is associated with the installer"},
      {31, "no application is associated with the installer"},
      {28, "the DDE transaction failed"},
      {29, "the DDE transaction failed"},
      {30, "the DDE transaction failed"},
      {32, "the specified DLL was not found"},
      {1, "ShellExecuteW failed with code 1"},
      {8, "ShellExecuteW failed with code 8"},
      {11, "ShellExecuteW failed with code 11"},
      {25, "ShellExecuteW failed with code 25"},
      {-1, "ShellExecuteW failed with code -1"},
  };
  for (const auto& [code, text] : table) {
    EXPECT_EQ(shell_execute_failure(code, "OS: file not found"), text) << code;
  }
}

TEST(ShellExecuteOpen, AMissingProgramGivesTheSystemsCodeAndText) {
  TemporaryFolder folder(L"missing");
  const struct {
    fs::path program;
    std::intptr_t code;
  } rows[] = {
      {folder.path() / "no such program.exe", ERROR_FILE_NOT_FOUND},
      {folder.path() / "no such folder" / "program.exe", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& row : rows) {
    const auto start = shell_execute_open(utf8(row.program), "/x");
    // Wine answers "file not found" for a missing folder too; Windows names the folder.
    EXPECT_TRUE(start.code == row.code || start.code == ERROR_FILE_NOT_FOUND) << start.code;
    // Looked up by the code that was returned, not the row's, so it holds for either answer
    // accepted above.
    EXPECT_EQ(start.system_text, system_error_text(static_cast<std::uint32_t>(start.code)));
    EXPECT_FALSE(start.system_text.empty());
    // Both possible codes, 2 and 3, are among those whose failure text is the system's own.
    EXPECT_EQ(shell_execute_failure(start.code, start.system_text), start.system_text);
  }
}

// A URL scheme of the test's own, handled by the recorder, registered for the current user.
class RecorderScheme : public ::testing::Test {
 protected:
  // Through the classes root: Windows writes it for the current user, Wine 8 (whose classes root is
  // the machine's alone) into the prefix's machine part.
  static constexpr wchar_t kKey[] = L"qv-recorder";

  // The shell puts the URL in place of %1, and the quotes around it keep it a single argument. The
  // "URL Protocol" value marks the key as a URL scheme by being there, even though it is empty.
  void SetUp() override {
    const std::wstring command = L"\"" + recorder().native() + L"\" \"%1\"";
    set(kKey, L"", L"URL:qv-recorder");
    set(kKey, L"URL Protocol", L"");
    set(std::wstring(kKey) + L"\\shell\\open\\command", L"", command);
  }
  // Removes the key with its subkeys. GoogleTest calls this even after a fatal failure in SetUp,
  // so a partly written scheme goes too.
  void TearDown() override { RegDeleteTreeW(HKEY_CLASSES_ROOT, kKey); }

  static void set(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    // An empty name becomes null, which means the key's default value. The size is in bytes and
    // includes the terminating NUL: a value of one character takes 4.
    const LSTATUS status =
        RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), *name ? name : nullptr, REG_SZ,
                        value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    // Leaves only this function, so SetUp goes on to the next value, but GoogleTest then skips the
    // test's body.
    ASSERT_EQ(status, ERROR_SUCCESS) << system_error_text(static_cast<std::uint32_t>(status));
  }
};

TEST_F(RecorderScheme, TheUrlOpenerHandsTheUrlToItsSchemesProgram) {
  // The ampersand and the encoded quotes show whether the URL is split or decoded on its way; it
  // must arrive as one argument, unchanged.
  const std::string url = "qv-recorder://portal.example/path?x=1&y=%22two%22";
  ShellUrlOpener opener;
  const Record record = recorded([&] {
    const auto opened = opener.open_url(url);
    EXPECT_TRUE(opened.has_value()) << opened.error();
  });
  EXPECT_EQ(record.arguments, std::vector<std::string>{url});
}

TEST_F(RecorderScheme, AUrlWithoutAProgramFailsWithTheSystemsText) {
  ShellUrlOpener opener;
  const auto opened = opener.open_url("qv-nothing-handles-this:x");
  ASSERT_FALSE(opened.has_value());
  EXPECT_FALSE(opened.error().empty());
}

// The current user's identity, as the access lists name it.
std::vector<unsigned char> current_user() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  // The first call has no buffer and only reports the size needed; the second fills it. The result
  // is a TOKEN_USER whose SID pointer leads into the same buffer, so the vector must outlive any
  // use of that SID.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  GetTokenInformation(token, TokenUser, user.data(), size, &size);
  CloseHandle(token);
  return user;
}

// The parts of an access control entry that the tests compare, with its SID reduced to whether it
// is the current user's.
struct AccessEntry {
  BYTE type;
  BYTE flags;
  ACCESS_MASK mask;
  bool current_user;
};

struct AccessList {
  bool protected_from_parent = false;
  std::vector<AccessEntry> entries;
};

AccessList access_list(const fs::path& path) {
  const auto user = current_user();
  // Points into `user`, which therefore has to live until the last EqualSid below.
  PSID user_sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  AccessList list;
  const DWORD status =
      GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor);
  EXPECT_EQ(status, ERROR_SUCCESS) << system_error_text(status);
  if (status != ERROR_SUCCESS) return list;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  // A protected list takes no inheritable entries from the parent folder.
  list.protected_from_parent = (control & SE_DACL_PROTECTED) != 0;
  // A missing list differs from an empty one: without a list everyone has full access, with an
  // empty one nobody has. The loop below checks for null again because this expectation does not
  // stop the function.
  EXPECT_NE(dacl, nullptr) << "no access list: everyone may enter";
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    GetAce(dacl, i, reinterpret_cast<void**>(&header));
    const auto* allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
    list.entries.push_back({header->AceType, header->AceFlags, allowed->Mask,
                            EqualSid(const_cast<DWORD*>(&allowed->SidStart), user_sid) != FALSE});
  }
  // `dacl` and the entries point into this one block, so it is freed only after the entries are
  // copied, and `dacl` is not freed itself.
  LocalFree(descriptor);
  return list;
}

TEST(WritePrivateFile, MakesAFolderOnlyTheUserMayEnterWithTheFileInIt) {
  TemporaryFolder parent(L"private");
  const std::string content = "installer bytes\r\n\0 and more";
  const auto bytes = std::as_bytes(std::span(content));
  const auto file =
      write_private_file(parent.path(), "qv-update-", "setup.exe",
                         {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(file->filename(), "setup.exe");
  // The file lies two levels down: the parent, then the new folder with the prefix, then
  // setup.exe.
  EXPECT_EQ(file->parent_path().parent_path(), parent.path());
  EXPECT_TRUE(file->parent_path().filename().native().starts_with(L"qv-update-"));
  EXPECT_EQ(read_text(*file), content);

  const AccessList folder = access_list(file->parent_path());
  const auto own = std::find_if(folder.entries.begin(), folder.entries.end(),
                                [](const AccessEntry& entry) { return entry.current_user; });
  ASSERT_NE(own, folder.entries.end()) << "the user has no entry in the folder's list";
  EXPECT_EQ(own->type, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(own->mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
  // Files and subfolders made inside get the entry too. The comparison is exact, so an entry that
  // the folder had itself inherited would fail here by its extra flag.
  EXPECT_EQ(own->flags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
  // What was checked so far holds on both systems. The skip returns from the test, so everything
  // below runs on Windows only.
  if (under_wine()) {
    GTEST_SKIP() << "Wine 8 drops the list's protection and adds the parent's inheritable entries "
                    "to a new folder: that the user alone is admitted is checked on Windows only";
  }
  EXPECT_TRUE(folder.protected_from_parent);
  EXPECT_EQ(folder.entries.size(), 1u);

  // The file inherits the folder's list: the user alone, again.
  const AccessList inside = access_list(*file);
  // Without this an empty list would pass, as the loop would have nothing to check.
  ASSERT_FALSE(inside.entries.empty());
  for (const AccessEntry& entry : inside.entries) {
    EXPECT_EQ(entry.type, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_TRUE(entry.current_user);
  }
}

TEST(WritePrivateFile, EachCallMakesAFolderOfItsOwn) {
  TemporaryFolder parent(L"private");
  const unsigned char one[] = {1};
  // Parent, prefix and file name are the same in both calls, so the folder's name must differ by
  // something beyond the prefix.
  const auto first = write_private_file(parent.path(), "same-", "file", one);
  const auto second = write_private_file(parent.path(), "same-", "file", one);
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_NE(first->parent_path(), second->parent_path());
}

TEST(WritePrivateFile, LeavesNothingBehindWhenItFails) {
  TemporaryFolder parent(L"private");
  const unsigned char one[] = {1};
  // A character Windows forbids in names, two names that would lead out of the new folder or below
  // it, and an empty one that names no file.
  const char* const names[] = {"bad|name", "a/b", "..\\escape", ""};
  for (const char* name : names) {
    const auto file = write_private_file(parent.path(), "failing-", name, one);
    EXPECT_FALSE(file.has_value()) << name;
    // Checked after each name, so that a folder left behind is reported with the name that caused
    // it.
    EXPECT_TRUE(fs::is_empty(parent.path())) << name;
  }
  // A missing parent is an error with a text; it is not created on the way.
  const auto missing = write_private_file(parent.path() / "no such folder", "x-", "file", one);
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().empty());
}

TEST(RoamingAppDataFolder, IsAnExistingFolder) {
  const auto folder = qv::platform::win32::roaming_app_data_folder();
  ASSERT_TRUE(folder.has_value()) << folder.error();
  EXPECT_TRUE(folder->is_absolute());
  EXPECT_TRUE(fs::is_directory(*folder));
}

}  // namespace
