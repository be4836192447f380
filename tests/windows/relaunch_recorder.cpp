// Stands in for the program in the installers' tests: installed under the program's file name,
// it writes down how it was started -- its command line, its arguments as Windows splits them,
// its own path, the installer kind in its marker and its build's version -- as JSON into
// relaunch.json in the folder named by QV_RECORDER_DIR (else %TEMP%), and ends. With
// QV_RECORDER_LINGER_MS it stays that long first, as a program that is still running.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/update/installer_kind_marker.h"

#ifndef QV_RECORDER_VERSION
#error "QV_RECORDER_VERSION must name the build's version"
#endif

namespace {

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::wstring environment(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

}  // namespace

int main() {
  if (const std::wstring linger = environment(L"QV_RECORDER_LINGER_MS"); !linger.empty()) {
    Sleep(static_cast<DWORD>(std::wcstoul(linger.c_str(), nullptr, 10)));
  }

  const wchar_t* command_line = GetCommandLineW();
  std::string record = "{\n  \"command_line\": " + json_string(utf8(command_line));
  record += ",\n  \"argv\": [";
  int argc = 0;
  if (wchar_t** argv = CommandLineToArgvW(command_line, &argc)) {
    for (int i = 0; i < argc; ++i) {
      record += (i == 0 ? "" : ", ") + json_string(utf8(argv[i]));
    }
    LocalFree(argv);
  }
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  record += "],\n  \"program\": " + json_string(utf8(std::wstring_view(path, length)));
  record += ",\n  \"kind\": " + json_string(qv::installer_kind_marker());
  record += ",\n  \"version\": " + json_string(QV_RECORDER_VERSION) + "\n}\n";

  std::wstring folder = environment(L"QV_RECORDER_DIR");
  if (folder.empty()) folder = environment(L"TEMP");
  // Written whole under another name first, so a reader never sees half a record.
  const std::wstring part = folder + L"\\relaunch.json.part";
  const std::wstring done = folder + L"\\relaunch.json";
  const HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok =
      WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(file);
  if (!ok || written != record.size()) return 1;
  return MoveFileExW(part.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
