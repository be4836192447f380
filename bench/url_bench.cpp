// Throughput of the URL parser (every urltestdata.json input with its base), of serialising
// parsed URLs, and of URL pattern matching.
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/url.h"
#include "base/url_pattern.h"

namespace {

// Times parsing, serialising and pattern matching, partly over a list of conformance cases and
// partly over fixed addresses. inputs() loads the list once, and the parse and serialise
// benchmarks share it. Each benchmark reports items processed, so results can be read as a rate
// per URL or pattern even where one iteration covers a whole list.
struct Input {
  std::string text;
  std::optional<qv::Url> base;
};

const std::vector<Input>& inputs() {
  static const std::vector<Input> all = [] {
    std::vector<Input> out;
    std::ifstream in(std::string(QV_TEST_DATA_DIR) + "/wpt/urltestdata.json");
    // The false turns exceptions off: text that is not JSON gives a discarded value, which the
    // object test in the loop skips, leaving the list empty.
    const auto data = nlohmann::json::parse(in, nullptr, false);
    for (const auto& c : data) {
      if (!c.is_object()) continue;
      Input input{c["input"].get<std::string>(), std::nullopt};
      if (c["base"].is_string()) {
        input.base = qv::Url::parse(c["base"].get<std::string>());
        // A case whose base does not parse is left out; kept without its base, it would measure a
        // different parse.
        if (!input.base) continue;
      }
      out.push_back(std::move(input));
    }
    return out;
  }();
  return all;
}

void BM_ParseConformanceInputs(benchmark::State& state) {
  const auto& all = inputs();
  for (auto _ : state) {
    for (const auto& input : all) {
      benchmark::DoNotOptimize(qv::Url::parse(input.text, input.base ? &*input.base : nullptr));
    }
  }
  // One iteration parses the whole list, so the count is iterations times list size: 10 iterations
  // over 800 inputs are 8000 items.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}
BENCHMARK(BM_ParseConformanceInputs);

void BM_ParsePortalUrl(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::Url::parse("https://portal.quorvane.ru/app/inbox?id=42#top"));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParsePortalUrl);

void BM_ParseIdnHost(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::Url::parse("https://пример.рф/путь"));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseIdnHost);

void BM_SerialiseHref(benchmark::State& state) {
  // Inputs that fail to parse have nothing to serialise, so the item count uses this list's size
  // and not that of inputs().
  std::vector<qv::Url> parsed;
  for (const auto& input : inputs()) {
    if (auto url = qv::Url::parse(input.text, input.base ? &*input.base : nullptr)) {
      parsed.push_back(std::move(*url));
    }
  }
  for (auto _ : state) {
    for (const auto& url : parsed) benchmark::DoNotOptimize(url.href());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(parsed.size()));
}
BENCHMARK(BM_SerialiseHref);

void BM_PatternTest(benchmark::State& state) {
  const auto pattern = qv::UrlPattern::create_for_scope("https://portal.quorvane.ru/*");
  // The first two share the pattern's scheme, host and default port; the other three differ in
  // host, scheme and port in turn, so the timing mixes different outcomes.
  const std::vector<qv::Url> urls = {
      *qv::Url::parse("https://portal.quorvane.ru/"),
      *qv::Url::parse("https://portal.quorvane.ru/app/inbox/42?tab=all#message-7"),
      *qv::Url::parse("https://evil.portal.quorvane.ru/"),
      *qv::Url::parse("http://portal.quorvane.ru/"),
      *qv::Url::parse("https://portal.quorvane.ru:8443/x"),
  };
  for (auto _ : state) {
    for (const auto& url : urls) benchmark::DoNotOptimize(pattern->test(url));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(urls.size()));
}
BENCHMARK(BM_PatternTest);

void BM_PatternCreate(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::UrlPattern::create_for_scope("https://portal.quorvane.ru/*"));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PatternCreate);

}  // namespace
