// The system's handler for http, https, mailto and tel in the WebView2 tests' prefix: tells the
// test (over QV_STANDIN_CONTROL, which it inherits from the program that opened the link) which
// arguments it was started with, one JSON line, then ends.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come first.
#include <shellapi.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? static_cast<std::size_t>(size - 1) : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
      continue;
    }
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main() {
  const char* address = std::getenv("QV_STANDIN_CONTROL");
  if (address == nullptr) return 2;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string line = "{\"handler\":\"opened\",\"arguments\":[";
  for (int i = 1; i < count; ++i) line += (i > 1 ? "," : "") + quoted(utf8(argv[i]));
  line += "]}\n";
  LocalFree(argv);

  const std::string text(address);
  const std::size_t colon = text.rfind(':');
  WSADATA data;
  if (colon == std::string::npos || WSAStartup(MAKEWORD(2, 2), &data) != 0) return 3;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<u_short>(std::atoi(text.c_str() + colon + 1)));
  inet_pton(AF_INET, text.substr(0, colon).c_str(), &peer.sin_addr);
  SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET ||
      connect(socket, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
    return 4;
  }
  const bool sent =
      send(socket, line.data(), static_cast<int>(line.size()), 0) == static_cast<int>(line.size());
  shutdown(socket, SD_SEND);
  closesocket(socket);
  WSACleanup();
  return sent ? 0 : 5;
}
