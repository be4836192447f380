/*
 * Reads an environment variable through the wide Windows API and returns it as UTF-8. The name
 * goes to UTF-16 first, the value is fetched into a buffer that is resized until it fits, and the
 * result is converted back strictly.
 */
#include <windows.h>

#include <string>

#include "base/environment.h"

namespace qv {
namespace {

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), length);
  return out;
}

}  // namespace

Result<std::optional<std::string>> environment_variable(std::string_view name) {
  const std::wstring wide_name = wide(name);
  std::wstring value(64, L'\0');
  while (true) {
    // An empty value also returns length 0, so the last error is cleared first; a stale not-found
    // code would make it look unset.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set, and empty
    }
    // On success the length leaves out the NUL and so stays below the buffer size.
    if (length < value.size()) {
      value.resize(length);
      break;
    }
    value.resize(length);  // the size needed, its terminating NUL included
  }
  // Strictly: an unpaired surrogate fails rather than becoming U+FFFD.
  const int size = static_cast<int>(value.size());
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), size, nullptr,
                                         0, nullptr, nullptr);
  if (length == 0) return fail("the value is not Unicode text");
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), size, out.data(), length,
                      nullptr, nullptr);
  return out;
}

}  // namespace qv
