#include "platform/win32/url_opener.h"

#include "platform/win32/system_services.h"
#include "platform/win32/wide_text.h"

namespace qv::platform::win32 {

Result<void> ShellUrlOpener::open_url(std::string_view url) {
  if (!wide(url)) return fail("the URL is not valid UTF-8");
  // The system's application for the URL's scheme, as for a program named by it.
  const ProgramStart start = shell_execute_open(url, "");
  if (start.code <= 32) return fail(start.system_text);
  return {};
}

}  // namespace qv::platform::win32
