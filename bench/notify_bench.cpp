// Cost of one native_notify in the shell, from the page's JSON payload to the request the
// notification facility gets: accepted, dropped by the rate limit, and refused for its link.
#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "shell/notifications/notification_facility.h"
#include "shell/notifications/notifications.h"

namespace {

using Clock = std::chrono::steady_clock;

nlohmann::json payload_json(const char* href) {
  return {{"kind", "message"},
          {"title", "  Новое сообщение от Анны Петровой  "},
          {"body", "Добрый день! Посмотрите, пожалуйста, документы к завтрашней встрече."},
          {"href", href},
          {"tag", "chat-42"}};
}

void run_notify(benchmark::State& state, const nlohmann::json& payload,
                qv::NotifyRateLimiter& limiter, bool expect_shown) {
  const qv::ShowNotification show = [](const qv::Notification& notification) {
    auto request = qv::notification_request(notification);
    benchmark::DoNotOptimize(request);
    return qv::Result<void>();
  };
  for (auto _ : state) {
    qv::Result<qv::NativeNotifyPayload> read = qv::read_native_notify_payload(payload);
    qv::Result<bool> answer = qv::native_notify(*read, limiter, show);
    if (answer.has_value() && *answer != expect_shown) state.SkipWithError("unexpected answer");
    benchmark::DoNotOptimize(answer);
  }
}

void BM_NotifyAccepted(benchmark::State& state) {
  // Each call comes a full window after the one before, so the limit never bites.
  Clock::time_point now{};
  qv::NotifyRateLimiter limiter(
      [&now] { return now += qv::NOTIFY_RATE_WINDOW + std::chrono::seconds(1); });
  run_notify(state, payload_json(" /chat/42?from=notification#m-1001 "), limiter, true);
}

void BM_NotifyRateLimited(benchmark::State& state) {
  const Clock::time_point now{};
  qv::NotifyRateLimiter limiter([now] { return now; });
  while (limiter.try_admit()) {
  }
  run_notify(state, payload_json(" /chat/42?from=notification#m-1001 "), limiter, false);
}

void BM_NotifyRefusedLink(benchmark::State& state) {
  qv::NotifyRateLimiter limiter;
  const nlohmann::json payload = payload_json("https://evil.example/chat/42");
  for (auto _ : state) {
    qv::Result<qv::NativeNotifyPayload> read = qv::read_native_notify_payload(payload);
    qv::Result<bool> answer = qv::native_notify(
        *read, limiter, [](const qv::Notification&) { return qv::Result<void>(); });
    benchmark::DoNotOptimize(answer);
  }
}

BENCHMARK(BM_NotifyAccepted);
BENCHMARK(BM_NotifyRateLimited);
BENCHMARK(BM_NotifyRefusedLink);

}  // namespace
