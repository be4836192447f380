#include "platform/gtk/web_sandbox.h"

#include <glib.h>

#include <cstdio>
#include <future>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/session_bus.h"

namespace qv::platform::gtk {
namespace {

// The engine's switch, read by the engine itself when it starts a web process.
constexpr char kSwitch[] = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";
// Where Debian's engine runs them from (paths compiled into the engine).
constexpr char kBubblewrap[] = "/usr/bin/bwrap";
constexpr char kBusFilter[] = "/usr/bin/xdg-dbus-proxy";
constexpr char kContainerMark[] = "/run/.containerenv";
constexpr char kSessionBusVariable[] = "DBUS_SESSION_BUS_ADDRESS";
constexpr char kHint[] =
    " (the packages bubblewrap and xdg-dbus-proxy are needed, and the right to make namespaces; "
    "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 runs web content without the sandbox)";

Result<void> fail_with_hint(std::string reason) {
  return fail("the web content sandbox cannot start: " + reason + kHint);
}

// Runs bubblewrap with `namespaces` over a read-only view of the whole system; fails with
// bubblewrap's own words.
Result<void> run_bubblewrap(gchar** environment, std::initializer_list<const char*> namespaces) {
  std::vector<const char*> argv = {
      kBubblewrap, "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev", "--die-with-parent"};
  argv.insert(argv.end(), namespaces);
  argv.insert(argv.end(), {"true", nullptr});
  gchar* raw_said = nullptr;
  gint status = 0;
  GError* raw_error = nullptr;
  const gboolean spawned =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), environment,
                   static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_CLOEXEC_PIPES),
                   nullptr, nullptr, nullptr, &raw_said, &status, &raw_error);
  const GCharPtr said(raw_said);
  const GErrorPtr error(raw_error);
  if (!spawned) return fail(error->message);
  GError* raw_exit_error = nullptr;
  if (!g_spawn_check_wait_status(status, &raw_exit_error)) {
    const GErrorPtr exit_error(raw_exit_error);
    const std::string words = said ? std::string(trim_white_space(said.get())) : "";
    return fail(words.empty() ? std::string(exit_error->message) : words);
  }
  return {};
}

Result<void> start_sandbox_once(gchar** environment) {
  if (!g_file_test(kBusFilter, G_FILE_TEST_IS_EXECUTABLE)) {
    return fail_with_hint(std::string(kBusFilter) + " is missing or cannot be run");
  }
  // The namespaces the engine makes for the processes it sandboxes (web content, bus filters).
  if (Result<void> ran = run_bubblewrap(
          environment, {"--unshare-pid", "--unshare-uts", "--unshare-net", "--unshare-ipc"});
      !ran) {
    return fail_with_hint(std::move(ran.error()));
  }
  // Inside a container that marks itself so, the engine first tries every namespace bubblewrap
  // knows and, if that fails, runs web content unsandboxed with no more than a line on standard
  // error; refuse instead.
  if (g_file_test(kContainerMark, G_FILE_TEST_EXISTS)) {
    if (Result<void> ran = run_bubblewrap(environment, {"--unshare-all"}); !ran) {
      return fail_with_hint(std::move(ran.error()));
    }
  }
  return {};
}

bool switched_off() {
  // The engine takes exactly "1" as the switch; so does this check.
  const char* value = g_getenv(kSwitch);
  return value != nullptr && std::string_view(value) == "1";
}

// Bubblewrap takes tens of milliseconds to make its namespaces; the trial runs on a thread of
// its own, once per process. The thread waits for bubblewrap to end, which matters: with
// --die-with-parent bubblewrap ends when the thread that started it does. Bubblewrap gets a copy
// of the environment taken here: the toolkit changes the process's own while it starts.
const std::shared_future<Result<void>>& sandbox_trial() {
  static const std::shared_future<Result<void>> trial =
      std::async(std::launch::async, [environment = g_get_environ()] {
        Result<void> started = start_sandbox_once(environment);
        g_strfreev(environment);
        return started;
      }).share();
  return trial;
}

// A session bus whose folder is gone (a stale address a launcher passed on) would make the engine
// abort at its first web process. The program goes on as if no address had been given, and says
// so: running without the bus beats not running (a list of addresses, which the engine cannot
// read, loses its later entries too). While this is the only thread: it changes the
// environment, which the engine reads when it starts its first web process.
void forget_unreachable_session_bus() {
  const char* address = g_getenv(kSessionBusVariable);
  if (address == nullptr) return;
  const std::optional<std::string> folder = platform::bus_filter_folder(address);
  if (!folder || g_file_test(folder->c_str(), G_FILE_TEST_IS_DIR)) return;
  const std::string line = std::string("quorvane-native: the session bus address ") + address +
                           " names a folder that does not exist; it is not used\n";
  g_unsetenv(kSessionBusVariable);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void begin_web_sandbox_check() {
  if (switched_off()) return;
  forget_unreachable_session_bus();
  (void)sandbox_trial();
}

Result<WebSandbox> check_web_sandbox() {
  if (switched_off()) return WebSandbox::kOffByEnvironment;
  const Result<void>& started = sandbox_trial().get();
  if (!started) return fail(started.error());
  return WebSandbox::kOn;
}

}  // namespace qv::platform::gtk
