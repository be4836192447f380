// Stand-ins for the system pieces built beside this file (text conversion, WinHTTP, the
// notification-area notifier, the system shell), so that the application links until they come.
// The text conversion and the known folder are real, as the window title and the profile folder
// need them; the rest refuses.
#include <windows.h>
#include <shlobj.h>

#include "platform/win32/system_shell.h"
#include "platform/win32/tray_notifier.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/winhttp_client.h"

namespace qv::platform::win32 {
namespace {
// The one error text shared by the calls below that refuse.
constexpr char kMissing[] = "not available in this build yet";
}  // namespace

// Converts in two passes, the first measuring and the second filling. The length is passed
// explicitly, so the view needs no terminator and none is counted: the two bytes C3 A9 give a size
// of 1. Empty text returns early because the system call rejects a length of zero, which would
// read as invalid UTF-8.
Result<std::wstring> wide(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                       static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) return fail("the text is not UTF-8");
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      text.data(), size);
  return text;
}

// The mirror of wide(), with the same two passes and the same early return for empty text. An
// unpaired surrogate makes the measuring pass return 0, so it is reported instead of being
// replaced.
Result<std::string> narrow(std::wstring_view utf16) {
  if (utf16.empty()) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(),
                                       static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return fail("the text is not UTF-16");
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), static_cast<int>(utf16.size()),
                      text.data(), size, nullptr, nullptr);
  return text;
}

// Completes the type declared inside the class; it holds nothing here.
struct WinHttpClient::State {};
WinHttpClient::WinHttpClient() = default;
WinHttpClient::~WinHttpClient() = default;
// Creation succeeds, so a caller meets the refusal only when it calls get().
Result<std::shared_ptr<WinHttpClient>> WinHttpClient::create() {
  return std::shared_ptr<WinHttpClient>(new WinHttpClient());
}
Result<HttpResponse> WinHttpClient::get(const HttpRequest&) { return fail(kMissing); }
void WinHttpClient::stop() {}

struct TrayNotifier::State {};
TrayNotifier::TrayNotifier() = default;
TrayNotifier::~TrayNotifier() = default;
// The argument is ignored and creation succeeds; show() is what reports the failure.
Result<std::unique_ptr<TrayNotifier>> TrayNotifier::create(std::string) {
  return std::unique_ptr<TrayNotifier>(new TrayNotifier());
}
Result<void> TrayNotifier::show(const NotificationRequest&) { return fail(kMissing); }
// The listener is dropped and will not be called.
void TrayNotifier::add_action_listener(NotificationActionListener) {}

// Starts nothing and answers with a failure code and no system text.
ProgramStart shell_execute_open(std::string_view, std::string_view) { return {kNoAssociation, {}}; }
Result<void> ShellUrlOpener::open_url(std::string_view) { return fail(kMissing); }
std::vector<std::string> command_line_arguments() { return {}; }

// The path copies the characters before the system's buffer is freed. CoTaskMemFree runs on
// failure too, where a null pointer does no harm.
Result<std::filesystem::path> roaming_app_data_folder() {
  PWSTR folder = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  std::filesystem::path path = SUCCEEDED(found) ? std::filesystem::path(folder) : std::filesystem::path();
  CoTaskMemFree(folder);
  if (FAILED(found)) return fail("the roaming application data folder is unknown");
  return path;
}

// Fails before touching the disk, so there is nothing to clean up.
Result<std::filesystem::path> write_private_file(const std::filesystem::path&, std::string_view,
                                                 std::string_view,
                                                 std::span<const unsigned char>) {
  return fail(kMissing);
}

// Gives the bare number, so code 5 becomes "error 5".
std::string system_error_text(std::uint32_t code) { return "error " + std::to_string(code); }

}  // namespace qv::platform::win32
