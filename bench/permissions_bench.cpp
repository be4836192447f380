// Cost of the permission check that runs before every command a page calls.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/permissions.h"
#include "shell/build_config.h"
#include "shell/config.h"

namespace {

// Built on the first call and kept until the process ends, so the benchmarks share one table and
// later calls to it cost little more than a return.
const qv::platform::PermissionTable& table() {
  static const qv::platform::PermissionTable t =
      qv::platform::PermissionTable::create(qv::load_shell_config(std::nullopt).capabilities)
          .value();
  return t;
}

void run_check(benchmark::State& state, const char* command, const std::string& page) {
  // Parsed before the loop, so the time measured is that of the check and not of reading the URL.
  const qv::Url url = qv::Url::parse(page).value();
  for (auto _ : state) {
    auto admitted = qv::platform::check_command_access(table(), command, "main", "main", url);
    // Keeps the result in use; without it the compiler could drop the check as dead work.
    benchmark::DoNotOptimize(admitted);
  }
}

void BM_PortalCallAdmitted(benchmark::State& state) {
  run_check(state, "native_notify",
            std::string("https://") + qv::build::kPortalHost + "/inbox/42?tab=all#top");
}

void BM_OtherOriginRefused(benchmark::State& state) {
  // The same command as in the admitted portal call, so what differs is the page.
  run_check(state, "native_notify", "https://other.example/page");
}

void BM_LocalCallAdmitted(benchmark::State& state) {
  run_check(state, "portal_url", "quorvane://localhost");
}

void BM_UnknownCommandRefused(benchmark::State& state) {
  run_check(state, "no_such_command", std::string("https://") + qv::build::kPortalHost + "/");
}

BENCHMARK(BM_PortalCallAdmitted);
BENCHMARK(BM_OtherOriginRefused);
BENCHMARK(BM_LocalCallAdmitted);
BENCHMARK(BM_UnknownCommandRefused);

}  // namespace
