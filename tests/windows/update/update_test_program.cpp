// Stands in for the Windows program in the self-update test (update_test.py): the shell's own
// assembly built on the real Win32 application, with a web view that shows nothing in place of an
// engine (so that the main window exists) and the tests' updater key linked in. Everything else
// is the program's: the real update task, its dialog, WinHTTP, the private file, ShellExecuteW.
//
// Before the application is built, from the environment:
//   QV_TEST_AUTHORITY  a PEM certificate added to the current user's trusted roots (the local
//                      update server's authority)
//   QV_TEST_UPDATE_ORIGIN  replaces the scheme and host of the configured update endpoints, so
//                      that the check goes to the local server (https://localhost:PORT)
// The program's arguments are left alone: the update hands them on to the installer.
//
// Standard input takes one command a line, answered on standard output, so that the test can
// find what only the Windows side knows:
//   buttons TITLE   the buttons of the visible window with that title: caption and centre
//   window TITLE    "window shown" or "window none"
//   close TITLE     asks that window to close, as its close button does
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <wincrypt.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dialog_buttons.h"
#include "platform/backend.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/toolkit_delegate.h"
#include "run_shell.h"
#include "shell/config.h"
#include "test_web_view.h"

namespace {

using namespace qv;

std::mutex output_mutex;

void say(const std::string& line) {
  std::lock_guard lock(output_mutex);
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

[[noreturn]] void give_up(const std::string& why) {
  const std::string line = "update test program: " + why + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::exit(2);
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Wine writes a system store to the registry, where WinHTTP's chain engine reads it, only when
// the store is closed.
void trust_authority(const std::string& pem_file) {
  std::ifstream in(pem_file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string pem = text.str();
  if (pem.empty()) give_up("cannot read " + pem_file);
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr)) {
    give_up("not a PEM certificate: " + pem_file);
  }
  std::string der(size, '\0');
  CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                       reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr);
  PCCERT_CONTEXT authority = CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size);
  if (authority == nullptr) give_up("not a certificate: " + pem_file);
  const HCERTSTORE root =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (root == nullptr) give_up("cannot open the Root store");
  const BOOL added =
      CertAddCertificateContextToStore(root, authority, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(root, 0);
  CertFreeCertificateContext(authority);
  if (!added) give_up("cannot add the authority to the Root store");
}

// "https://host/path" -> origin + "/path".
void redirect_endpoints(platform::AppConfig& config, const std::string& origin) {
  for (std::string& endpoint : config.updater.endpoints) {
    const std::string url = endpoint;
    const std::size_t host = url.find("://");
    const std::size_t path = url.find('/', host == std::string::npos ? 0 : host + 3);
    if (host == std::string::npos || path == std::string::npos) give_up("endpoint " + url);
    endpoint = origin + url.substr(path);
  }
}

void answer_commands() {
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::size_t blank = line.find(' ');
    const std::string command = line.substr(0, blank);
    const std::string title = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (command == "buttons") {
      say(qv::testing::buttons_line(title));
    } else if (command == "window") {
      say(qv::testing::visible_window(title) != nullptr ? "window shown" : "window none");
    } else if (command == "close") {
      HWND window = qv::testing::visible_window(title);
      say(window != nullptr && PostMessageW(window, WM_CLOSE, 0, 0) ? "closing" : "close none");
    } else {
      say("unknown " + command);
    }
  }
}

}  // namespace

int main() {
  // The answers end in a line feed alone (the application sets up standard error itself).
  _setmode(_fileno(stdout), _O_BINARY);
  if (const std::string authority = environment("QV_TEST_AUTHORITY"); !authority.empty()) {
    trust_authority(authority);
  }
  platform::AppConfig config = load_shell_config(platform::read_default_window_icon());
  if (const std::string origin = environment("QV_TEST_UPDATE_ORIGIN"); !origin.empty()) {
    redirect_endpoints(config, origin);
  }
  std::thread(answer_commands).detach();
  auto app = platform::win32::create_application(shell_assembly(), std::move(config),
                                                 qv::testing::test_web_views());
  if (!app) return run_application(fail(std::move(app.error())));
  return run_application(std::unique_ptr<platform::RunnableApplication>(std::move(*app)));
}
