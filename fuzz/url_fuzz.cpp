// libFuzzer target: arbitrary bytes through the URL parser (with and without a base), its
// serialisation and setters, and the URL pattern matcher. A serialisation that does not parse
// back to itself, or a special URL not matched by the pattern made from it, is a defect and
// stops the run.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/url.h"
#include "base/url_pattern.h"

namespace {

constexpr std::array<const char*, 6> kBases = {"https://user:pw@example.com:8443/a/b/c?q=1#f",
                                               "file:///C:/dir/file",
                                               "file://host/share/x",
                                               "sc://opaque.host/p/q?x",
                                               "mailto:someone@example.com",
                                               "http://[::1]/"};

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// The serialisation of any URL must parse, with no base, to the same serialisation.
void check_round_trip(const qv::Url& url) {
  const std::string href = url.href();
  const auto again = qv::Url::parse(href);
  require(again.has_value());
  require(again->href() == href);
  (void)url.origin();
  (void)url.host_port();
  (void)url.search();
  (void)url.hash();
}

void exercise_setter(qv::Url url, int which, const std::string& value) {
  switch (which) {
    case 0:
      url.set_href(value);
      break;
    case 1:
      url.set_protocol(value);
      break;
    case 2:
      url.set_username(value);
      break;
    case 3:
      url.set_password(value);
      break;
    case 4:
      url.set_host(value);
      break;
    case 5:
      url.set_hostname(value);
      break;
    case 6:
      url.set_port(value);
      break;
    case 7:
      url.set_pathname(value);
      break;
    case 8:
      url.set_search(value);
      break;
    default:
      url.set_hash(value);
      break;
  }
  check_round_trip(url);
}

// A pattern whose components are a special URL's own (escaped, as a base URL gives them) must
// match that URL.
void check_pattern_from_url(const qv::Url& url) {
  if (!url.is_special()) return;
  qv::UrlPatternInit init;
  init.base_url = url.href();
  const auto pattern = qv::UrlPattern::create(init);
  require(pattern.has_value());
  require(pattern->test(url));
}

void exercise_pattern(const std::string& text, const std::string& input) {
  for (const bool scope : {false, true}) {
    const auto pattern = scope ? qv::UrlPattern::create_for_scope(text, "https://base.example/")
                               : qv::UrlPattern::create(text, "https://base.example/");
    if (!pattern) continue;
    (void)pattern->test(input);
    (void)pattern->test(input, "https://base.example/dir/");
    qv::UrlPatternInit components;
    components.pathname = input;
    components.hostname = text;
    (void)pattern->test(components);
    // Its normalised components form a pattern again.
    qv::UrlPatternInit again;
    again.protocol = pattern->protocol();
    again.hostname = pattern->hostname();
    again.port = pattern->port();
    again.pathname = pattern->pathname();
    again.search = pattern->search();
    again.hash = pattern->hash();
    (void)qv::UrlPattern::create(again);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const int setter = provider.ConsumeIntegralInRange(0, 9);
  const auto base_choice = provider.ConsumeIntegralInRange<std::size_t>(0, kBases.size());
  const bool with_pattern = provider.ConsumeBool();
  const std::string value = provider.ConsumeRandomLengthString(256);
  const std::string input = provider.ConsumeRemainingBytesAsString();

  if (const auto url = qv::Url::parse(input)) {
    check_round_trip(*url);
    exercise_setter(*url, setter, value);
    check_pattern_from_url(*url);
  }
  const std::string base = base_choice < kBases.size() ? kBases[base_choice] : value;
  if (const auto url = qv::Url::parse(input, std::string_view(base))) {
    check_round_trip(*url);
    exercise_setter(*url, setter, value);
    check_pattern_from_url(*url);
  }
  if (with_pattern) exercise_pattern(value, input);
  return 0;
}
