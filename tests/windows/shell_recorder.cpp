// A program that records how it was started: the file named by QV_RECORDER_OUTPUT gets its raw
// command line and then each argument as the Windows backend reads them, every field in UTF-8 and
// ended by a NUL. The system shell's tests start it directly and as a URL scheme's handler.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/system_services.h"
#include "platform/win32/wide_text.h"

int main() {
  const wchar_t* output = _wgetenv(L"QV_RECORDER_OUTPUT");
  if (output == nullptr) return 2;
  const auto raw = qv::platform::win32::narrow(GetCommandLineW());
  std::string record = (raw ? *raw : std::string("(not Unicode)")) + '\0';
  for (const std::string& argument : qv::platform::win32::command_line_arguments()) {
    record += argument + '\0';
  }
  // Written under another name first, so the test never reads half of it.
  const std::wstring part = std::wstring(output) + L".part";
  FILE* file = _wfopen(part.c_str(), L"wb");
  if (file == nullptr) return 3;
  const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
  if (std::fclose(file) != 0 || !written) return 4;
  return MoveFileExW(part.c_str(), output, MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
