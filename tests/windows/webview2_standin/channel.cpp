// The control channel: a TCP connection to the test on loopback, newline-delimited JSON both
// ways. Reports go out from whichever thread makes them; commands are read on a thread of their
// own and handed to the UI thread through the hidden window, as everything the engine delivers.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "standin.h"

namespace standin {
namespace {

constexpr UINT kTaskMessage = WM_APP + 1;
constexpr UINT kCommandMessage = WM_APP + 2;

// Held for a whole line, so that reports made on two threads cannot mix their bytes on the socket.
std::mutex write_mutex;
// While this is INVALID_SOCKET, report() writes to stderr instead.
SOCKET control = INVALID_SOCKET;
HWND hidden = nullptr;
std::mutex census_mutex;
std::map<std::string, int>& live() {
  static std::map<std::string, int> counts;
  return counts;
}

LRESULT CALLBACK hidden_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kTaskMessage) {
    // The message carries ownership of a heap object; taking it into a unique_ptr first frees it
    // even if the task throws.
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
  }
  if (message == kCommandMessage) {
    std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lparam));
    std::optional<Json> command = Json::parse(*line);
    if (!command || !command->is_object()) {
      report(Json::object({{"error", "not a JSON object"}, {"line", *line}}));
    } else {
      handle_command(*command);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void read_commands(SOCKET socket) {
  std::string pending;
  char buffer[4096];
  while (true) {
    // A result of 0 is the test closing its end and a negative one an error; both end the thread.
    const int got = recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t end;
    // One recv may bring several lines or part of one. With "a\nb" pending, "a" is posted and "b"
    // waits for its newline.
    while ((end = pending.find('\n')) != std::string::npos) {
      auto* line = new std::string(pending.substr(0, end));
      pending.erase(0, end + 1);
      // Once posted, the string belongs to the window procedure; it is deleted here only if
      // posting failed.
      if (!PostMessageW(hidden, kCommandMessage, 0, reinterpret_cast<LPARAM>(line))) delete line;
    }
  }
}

void connect_to_test() {
  const char* address = std::getenv("QV_STANDIN_CONTROL");
  if (address == nullptr || *address == '\0') {
    std::fputs("WebView2 stand-in: no QV_STANDIN_CONTROL, running without a test\n", stderr);
    return;
  }
  const std::string text(address);
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    std::fprintf(stderr, "WebView2 stand-in: QV_STANDIN_CONTROL=%s is not HOST:PORT\n", address);
    return;
  }
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<u_short>(std::atoi(text.c_str() + colon + 1)));
  if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &peer.sin_addr) != 1) return;
  SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) return;
  if (connect(socket, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
    std::fprintf(stderr, "WebView2 stand-in: cannot reach the test at %s\n", address);
    closesocket(socket);
    return;
  }
  // Sends short lines at once instead of letting TCP gather them.
  const BOOL no_delay = TRUE;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay),
             sizeof no_delay);
  control = socket;
  std::thread(read_commands, socket).detach();
}

}  // namespace

void start_channel() {
  // Later calls return here, so one window and one connection serve the process.
  if (hidden != nullptr) return;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = hidden_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"QuorvaneWebView2StandIn";
  RegisterClassW(&window_class);
  // The window must exist before connect_to_test(), whose reader thread posts to it.
  hidden = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           window_class.hInstance, nullptr);
  connect_to_test();
  report(Json::object(
      {{"hello", "webview2-standin"}, {"pid", static_cast<unsigned>(GetCurrentProcessId())}}));
}

void report(const Json& line) {
  const std::string text = line.dump() + "\n";
  std::lock_guard lock(write_mutex);
  if (control == INVALID_SOCKET) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    return;
  }
  std::size_t sent = 0;
  while (sent < text.size()) {
    // send() may take part of the text, hence the loop; on an error the rest of the line is
    // dropped.
    const int done = send(control, text.data() + sent, static_cast<int>(text.size() - sent), 0);
    if (done <= 0) return;
    sent += static_cast<std::size_t>(done);
  }
}

// The task does not run inside this call but when the window's thread next dispatches messages.
// Without a window it is deleted unrun.
void post(std::function<void()> task) {
  auto* posted = new std::function<void()>(std::move(task));
  if (hidden == nullptr ||
      !PostMessageW(hidden, kTaskMessage, 0, reinterpret_cast<LPARAM>(posted))) {
    delete posted;
  }
}

std::string utf8(const wchar_t* text) {
  if (text == nullptr) return {};
  // The size counts the terminating NUL: "ab" gives 3, so the string gets 2 characters. A failed
  // conversion gives 0 and ends as an empty string.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::string utf8(const std::wstring& text) {
  return utf8(text.c_str());
}

std::wstring wide(const std::string& text) {
  // Returned early because MultiByteToWideChar fails for a length of 0.
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// Allocated with CoTaskMemAlloc, as COM expects of a returned string: the receiver frees it with
// CoTaskMemFree.
LPWSTR engine_string(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return nullptr;
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = L'\0';
  return copy;
}

LPWSTR engine_string(const std::string& text) {
  return engine_string(wide(text));
}

std::string base64(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
  }
  // One byte left over: "M" is 0x4D, v is 0x4D0000, its top two groups of six bits are 19 and 16,
  // giving "TQ==".
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {digits[v >> 18], digits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
  }
  return out;
}

std::string hresult_hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

void census_add(const char* kind) {
  std::lock_guard lock(census_mutex);
  ++live()[kind];
}

void census_remove(const char* kind) {
  std::lock_guard lock(census_mutex);
  // Dropping a kind at zero keeps the census down to what is still alive.
  if (--live()[kind] == 0) live().erase(kind);
}

Json census() {
  std::lock_guard lock(census_mutex);
  Json counts = Json::object();
  for (const auto& [kind, count] : live()) counts.set(kind, count);
  return counts;
}

}  // namespace standin

HRESULT standin_report_unimplemented(const char* method) {
  standin::report(standin::Json::object({{"unimplemented", method}}));
  return E_NOTIMPL;
}
