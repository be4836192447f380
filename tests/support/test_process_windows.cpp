/*
 * Does the test helpers' work through the Win32 API. To run a program it builds one quoted command
 * line, opens inheritable handles for the standard streams, changes this process's own environment
 * for the child to inherit, and waits for the exit code. Text is converted to UTF-16 on the way:
 * leniently for names, paths and arguments, strictly for values given to set_environment_variable.
 */
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "test_process.h"

namespace qv::testing {
namespace {

std::wstring wide(const std::string& utf8) {
  // MultiByteToWideChar treats a zero length as an error, so empty text is answered here.
  // Otherwise the first call measures and the second fills.
  if (utf8.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
  return out;
}

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring quoted(const std::wstring& arg) {
  // An empty argument still needs quotes, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double before a quote, and the quote itself is escaped.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');  // before the closing quote
  return out + L"\"";
}

// Owns one handle and closes it once, so it must not be copied. Both "no handle" values are
// skipped: CreateFileW reports failure with INVALID_HANDLE_VALUE, other calls with null.
struct Handle {
  HANDLE value = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (value != INVALID_HANDLE_VALUE && value != nullptr) CloseHandle(value);
  }
};

HANDLE open_inherited(const std::wstring& path, DWORD access, DWORD disposition) {
  // TRUE marks the handle inheritable; without it the child could not use its standard streams.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Sets environment variables for as long as it lives, then puts the old values back.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& variables) {
    for (const auto& [name, value] : variables) {
      const std::wstring wide_name = wide(name);
      // The old value has to be read before the new one is set.
      saved_.emplace_back(wide_name, current(wide_name));
      SetEnvironmentVariableW(wide_name.c_str(), wide(value).c_str());
    }
  }
  ~ScopedEnvironment() {
    // Restored in reverse so that a name listed twice ends with its first saved value, the
    // original one. A variable that was unset before is removed by the null pointer.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      SetEnvironmentVariableW(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  static std::optional<std::wstring> current(const std::wstring& name) {
    // The measuring call counts the terminating null and the reading call does not: for "abc" they
    // return 4 and 3, hence the resize.
    const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
    return value;
  }

  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

// UTF-8 that may encode surrogates, as UTF-16; nothing for other bytes.
std::optional<std::wstring> wide_from_wtf8(std::string_view text) {
  std::wstring out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    // Keeps the lead byte's payload bits. ED A0 80 has length 3 and mask 0x0F, giving 0xD, then
    // 0x360, then 0xD800: a lone surrogate, which is let through.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms and values beyond Unicode: E0 80 80 decodes to 0, below the 0x800
    // that three bytes require.
    if (c < smallest[length] || c > 0x10FFFF) return std::nullopt;
    if (c >= 0x10000) {
      // Splits into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving 0xD83D and 0xDE00.
      out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
    i += length;
  }
  return out;
}

}  // namespace

std::filesystem::path own_executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A truncated path returns the full buffer size, so only a smaller length proves the path
    // complete; otherwise the buffer doubles, from 260 to 520 and so on.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// _wputenv_s changes the C runtime's copies of the environment (what getenv reads) and the
// process's own (what GetEnvironmentVariableW and child processes see).
bool set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
  // No value becomes empty text, which _wputenv_s takes as removal.
  const auto wide_value = wide_from_wtf8(value.value_or(""));
  if (!wide_value) return false;
  return _wputenv_s(wide(name).c_str(), wide_value->c_str()) == 0;
}

int run_program(const std::string& program, const std::vector<std::string>& args,
                const RunOptions& options) {
  std::wstring command_line = quoted(wide(program));
  for (const std::string& arg : args) command_line += L" " + quoted(wide(arg));

  Handle in{open_inherited(L"NUL", GENERIC_READ, OPEN_EXISTING)};
  // Opened by this process, so a relative output path is resolved against its own directory, not
  // options.directory. An existing file is emptied.
  Handle out{open_inherited(options.output.empty() ? L"NUL" : options.output.wstring(),
                            GENERIC_WRITE, options.output.empty() ? OPEN_EXISTING : CREATE_ALWAYS)};
  Handle err{open_inherited(L"NUL", GENERIC_WRITE, OPEN_EXISTING)};
  if (in.value == INVALID_HANDLE_VALUE || out.value == INVALID_HANDLE_VALUE ||
      err.value == INVALID_HANDLE_VALUE) {
    return -1;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.value;
  startup.hStdOutput = out.value;
  startup.hStdError = err.value;
  PROCESS_INFORMATION process{};
  const std::wstring directory = options.directory.wstring();

  // CreateProcessW gets no environment block below, so the child copies this process's variables.
  // They must be in place before that call and are put back when this function returns.
  const ScopedEnvironment environment(options.environment);
  // The command line is passed as a writable buffer because CreateProcessW may modify it. With no
  // application name given, its first token names the program.
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup, &process)) {
    return -1;
  }
  Handle process_handle{process.hProcess};
  Handle thread_handle{process.hThread};
  DWORD status = 0;
  if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.hProcess, &status)) {
    return -1;
  }
  return static_cast<int>(status);
}

}  // namespace qv::testing
