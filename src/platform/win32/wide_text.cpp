#include "platform/win32/wide_text.h"

#include <windows.h>

#include <climits>

namespace qv::platform::win32 {

Result<std::wstring> wide(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  if (utf8.size() > static_cast<std::size_t>(INT_MAX)) return fail("the text is too long");
  const int length = static_cast<int>(utf8.size());
  const int needed =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (needed <= 0) return fail("the text is not valid UTF-8");
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, out.data(), needed) !=
      needed) {
    return fail("the text is not valid UTF-8");
  }
  return out;
}

Result<std::string> narrow(std::wstring_view utf16) {
  if (utf16.empty()) return std::string();
  if (utf16.size() > static_cast<std::size_t>(INT_MAX)) return fail("the text is too long");
  const int length = static_cast<int>(utf16.size());
  // For example, one euro sign is one UTF-16 unit and needs three bytes. The last two arguments
  // have to be null for UTF-8.
  const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length,
                                         nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return fail("the text is not valid UTF-16");
  std::string out(static_cast<std::size_t>(needed), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, out.data(), needed,
                          nullptr, nullptr) != needed) {
    return fail("the text is not valid UTF-16");
  }
  return out;
}

}  // namespace qv::platform::win32
