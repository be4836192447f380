// The URL parser against the web-platform-tests data (every case of urltestdata.json and
// toascii.json is its own test), plus the setters and the cases the shell relies on.
#include "base/url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "known_failures.h"

namespace qv {
namespace {

using nlohmann::json;

const std::string kDataDir = QV_TEST_DATA_DIR;

json load_wpt(const std::string& name) {
  std::ifstream in(kDataDir + "/wpt/" + name);
  // A missing or broken file gives a discarded value instead of an exception. The callers test for
  // an array or object before using it.
  return json::parse(in, nullptr, /*allow_exceptions=*/false);
}

const auto& known_failures() {
  // One list serves both data files, so its keys combine file name and index. It is loaded once
  // and kept for the whole run, which keeps the pointers from find_known() valid.
  static const auto list = testing::load_known_failures(kDataDir + "/url-known-failures.txt");
  return list;
}

const testing::KnownFailure* find_known(const std::string& file, std::size_t index) {
  const auto it = known_failures().find({file, index});
  return it == known_failures().end() ? nullptr : &it->second;
}

// ---- urltestdata.json -------------------------------------------------------------------------

struct UrlCase {
  // The position in the file with comment entries counted, so that it agrees with the
  // known-failure list.
  std::size_t index = 0;
  json data;
};

void PrintTo(const UrlCase& c, std::ostream* os) {
  *os << "urltestdata.json[" << c.index << "] input " << c.data["input"].dump() << " base "
      << c.data["base"].dump();
}

std::vector<UrlCase> url_cases() {
  std::vector<UrlCase> cases;
  const json data = load_wpt("urltestdata.json");
  if (!data.is_array()) return cases;
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Comments in the data are plain strings between the cases. They are dropped, but i still
    // counts them: a case after one comment at position 0 keeps index 1.
    if (data[i].is_object()) cases.push_back({i, data[i]});
  }
  return cases;
}

std::optional<Url> parse_case(const json& c) {
  const auto input = c["input"].get<std::string>();
  if (c.contains("base") && c["base"].is_string()) {
    // The temporary string behind the view lives until the end of the whole return expression, so
    // it outlasts the parse.
    return Url::parse(input, std::string_view(c["base"].get<std::string>()));
  }
  return Url::parse(input);
}

std::vector<std::string> compare_with_expected(const std::optional<Url>& url, const json& c) {
  std::vector<std::string> mismatches;
  // A case without the key is expected to parse.
  if (c.value("failure", false)) {
    if (url) mismatches.push_back("expected failure, parsed as " + url->href());
    return mismatches;
  }
  // Everything below dereferences the URL, so a failed parse has to end the comparison.
  if (!url) {
    mismatches.push_back("failed to parse, expected " + c["href"].dump());
    return mismatches;
  }
  // The keys are the property names of the JavaScript URL API as used in the data. "protocol"
  // includes its colon and "search" its question mark, unlike the values that url_getter() yields
  // for patterns.
  const std::pair<const char*, std::string> actual[] = {
      {"href", url->href()},         {"origin", url->origin()},     {"protocol", url->protocol()},
      {"username", url->username()}, {"password", url->password()}, {"host", url->host_port()},
      {"hostname", url->hostname()}, {"port", url->port_text()},    {"pathname", url->pathname()},
      {"search", url->search()},     {"hash", url->hash()},
  };
  // Every difference is collected, so a single wrong component does not hide the others.
  for (const auto& [key, value] : actual) {
    if (!c.contains(key)) continue;  // "origin" is given for some cases only
    const auto expected = c[key].get<std::string>();
    if (value != expected) {
      mismatches.push_back(std::string(key) + ": got " + json(value).dump() + ", expected " +
                           json(expected).dump());
    }
  }
  return mismatches;
}

class UrlTestData : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlTestData, MatchesExpectation) {
  const auto& c = GetParam();
  const auto* known = find_known("urltestdata.json", c.index);
  // Mismatches are not asserted directly: report_outcome gets them together with the known-failure
  // entry, or null if the case is not listed.
  testing::report_outcome(compare_with_expected(parse_case(c.data), c.data), known);
}

std::string url_case_name(const ::testing::TestParamInfo<UrlCase>& p) {
  return "case_" + std::to_string(p.param.index);
}

INSTANTIATE_TEST_SUITE_P(Wpt, UrlTestData, ::testing::ValuesIn(url_cases()), url_case_name);

// ---- toascii.json -----------------------------------------------------------------------------

// The WPT harness checks each host three ways: in a parsed URL and through both host setters.
enum class HostRoute { Parse, HostSetter, HostnameSetter };

struct HostCase {
  std::size_t index = 0;
  HostRoute route = HostRoute::Parse;
  std::string input;
  // Unset when the host is invalid and has to be refused.
  std::optional<std::string> output;
};

void PrintTo(const HostCase& c, std::ostream* os) {
  *os << "toascii.json[" << c.index << "] input " << json(c.input).dump();
}

std::vector<HostCase> host_cases() {
  std::vector<HostCase> cases;
  const json data = load_wpt("toascii.json");
  if (!data.is_array()) return cases;
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Skips comment strings while i goes on counting them, as url_cases() does.
    if (!data[i].is_object()) continue;
    std::optional<std::string> output;
    if (data[i]["output"].is_string()) output = data[i]["output"].get<std::string>();
    // The three routes share one index, so a single entry in the known-failure list applies to all
    // of them.
    for (auto route : {HostRoute::Parse, HostRoute::HostSetter, HostRoute::HostnameSetter}) {
      cases.push_back({i, route, data[i]["input"].get<std::string>(), output});
    }
  }
  return cases;
}

std::vector<std::string> check_host_case(const HostCase& c) {
  std::vector<std::string> mismatches;
  const auto expect = [&mismatches](const char* what, const std::string& got,
                                    const std::string& want) {
    if (got != want) {
      mismatches.push_back(std::string(what) + ": got " + json(got).dump() + ", expected " +
                           json(want).dump());
    }
  };
  if (c.route == HostRoute::Parse) {
    // The "/x" after the host shows whether the input stayed within the host: the path must still
    // be "/x" afterwards.
    const auto url = Url::parse("https://" + c.input + "/x");
    if (!c.output) {
      if (url) mismatches.push_back("expected failure, parsed as " + url->href());
      return mismatches;
    }
    if (!url) {
      mismatches.push_back("failed to parse, expected host " + *c.output);
      return mismatches;
    }
    expect("host", url->host_port(), *c.output);
    expect("hostname", url->hostname(), *c.output);
    expect("pathname", url->pathname(), "/x");
    // Holds only because the scheme, path and missing port are fixed above, which leaves the host
    // as the sole variable part.
    expect("href", url->href(), "https://" + *c.output + "/x");
    return mismatches;
  }
  // The setters work on a URL whose host is "x". A refused input must leave it in place, hence
  // value_or("x") below; the setter's return value is not checked here.
  auto url = *Url::parse("https://x/x");
  if (c.route == HostRoute::HostSetter) {
    url.set_host(c.input);
    expect("host", url.host_port(), c.output.value_or("x"));
  } else {
    url.set_hostname(c.input);
    expect("hostname", url.hostname(), c.output.value_or("x"));
  }
  return mismatches;
}

class ToAsciiData : public ::testing::TestWithParam<HostCase> {};

TEST_P(ToAsciiData, MatchesExpectation) {
  const auto& c = GetParam();
  testing::report_outcome(check_host_case(c), find_known("toascii.json", c.index));
}

std::string host_case_name(const ::testing::TestParamInfo<HostCase>& p) {
  // Indexed by the value of HostRoute, so the order must follow the enum. The suffix also keeps
  // names unique, since three cases have the same index.
  static constexpr const char* kRoute[] = {"url", "host_setter", "hostname_setter"};
  return "case_" + std::to_string(p.param.index) + "_" + kRoute[static_cast<int>(p.param.route)];
}

INSTANTIATE_TEST_SUITE_P(Wpt, ToAsciiData, ::testing::ValuesIn(host_cases()), host_case_name);

// ---- the data and the list of known failures fit together -------------------------------------

TEST(UrlConformanceData, KnownFailuresNameExistingCases) {
  // With no cases the parameterised tests would have nothing to run, so missing data has to be
  // caught here.
  ASSERT_FALSE(url_cases().empty()) << "urltestdata.json missing or unreadable";
  ASSERT_FALSE(host_cases().empty()) << "toascii.json missing or unreadable";
  for (const auto& [key, entry] : known_failures()) {
    // Uses the raw file, not url_cases() or host_cases(): those drop comments and repeat hosts, so
    // their positions do not agree with the list's indexes.
    const json data = load_wpt(entry.file);
    ASSERT_TRUE(data.is_array()) << entry.file;
    ASSERT_LT(entry.index, data.size()) << entry.file;
    const json& c = data[entry.index];
    ASSERT_TRUE(c.is_object()) << entry.file << "[" << entry.index << "] is a comment";
    // Comparing the input as well catches an updated data file in which a listed index now belongs
    // to another case.
    EXPECT_EQ(c["input"].get<std::string>(), entry.input)
        << entry.file << "[" << entry.index << "]: the list no longer fits the data";
  }
}

// ---- our own cases ----------------------------------------------------------------------------

struct ParseCase {
  const char* input;
  const char* base;  // nullptr: no base
  const char* href;  // nullptr: failure expected
  // Not looked at when failure is expected. The text "null" is the serialisation of an opaque
  // origin and has nothing to do with a null pointer.
  const char* origin;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << '"' << c.input << '"' << (c.base != nullptr ? " against " : "")
      << (c.base != nullptr ? c.base : "");
}

class UrlParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UrlParse, Serialises) {
  const auto& c = GetParam();
  const auto url =
      c.base != nullptr ? Url::parse(c.input, std::string_view(c.base)) : Url::parse(c.input);
  if (c.href == nullptr) {
    // The message is evaluated only if the expectation fails, and then url holds a value.
    EXPECT_FALSE(url) << url->href();
    return;
  }
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), c.href);
  EXPECT_EQ(url->origin(), c.origin);
}

// Some rows depend on less obvious rules. In "127.1" the last number fills the remaining bytes,
// giving 127.0.0.1. A host name with a port but no scheme parses, because the text before the
// colon counts as a scheme. "C|" becomes the drive letter "C:", and ".." then removes "x". A blob
// URL takes its origin from an inner https URL, but not from an ftp one.
INSTANTIATE_TEST_SUITE_P(
    Shell, UrlParse,
    ::testing::Values(
        // The portal URL forms: case, default port and the "/" path are normalised.
        ParseCase{"HTTPS://Portal.Quorvane.RU:443", nullptr, "https://portal.quorvane.ru/",
                  "https://portal.quorvane.ru"},
        ParseCase{"https://portal.quorvane.ru:8443/app/?a#b", nullptr,
                  "https://portal.quorvane.ru:8443/app/?a#b", "https://portal.quorvane.ru:8443"},
        ParseCase{"  https://portal.quorvane.ru\n", nullptr, "https://portal.quorvane.ru/",
                  "https://portal.quorvane.ru"},
        ParseCase{"portal.quorvane.ru", nullptr, nullptr, nullptr},
        ParseCase{"portal.quorvane.ru:8080", nullptr, "portal.quorvane.ru:8080", "null"},
        ParseCase{"http://127.1:80/", nullptr, "http://127.0.0.1/", "http://127.0.0.1"},
        ParseCase{"http://[0:0::1]:8080", nullptr, "http://[::1]:8080/", "http://[::1]:8080"},
        ParseCase{"file:///C|/x/../y", nullptr, "file:///C:/y", "null"},
        ParseCase{"mailto:Someone@Example.com?subject=Hi there", nullptr,
                  "mailto:Someone@Example.com?subject=Hi%20there", "null"},
        ParseCase{"tel:+7 (495) 000-00-00", nullptr, "tel:+7 (495) 000-00-00", "null"},
        ParseCase{"data:text/plain,a b", nullptr, "data:text/plain,a b", "null"},
        ParseCase{"about:blank", nullptr, "about:blank", "null"},
        ParseCase{"blob:https://portal.quorvane.ru/3f2a", nullptr,
                  "blob:https://portal.quorvane.ru/3f2a", "https://portal.quorvane.ru"},
        ParseCase{"blob:ftp://x/y", nullptr, "blob:ftp://x/y", "null"},
        ParseCase{"wss://h:443/s", nullptr, "wss://h/s", "wss://h"},
        ParseCase{"/inbox?id=5", "https://portal.quorvane.ru/app/x",
                  "https://portal.quorvane.ru/inbox?id=5", "https://portal.quorvane.ru"},
        ParseCase{"//evil.example/", "https://portal.quorvane.ru/", "https://evil.example/",
                  "https://evil.example"},
        ParseCase{"x", "not a url", nullptr, nullptr},
        // Invalid UTF-8 becomes U+FFFD: kept (encoded) in a path, fatal in a host.
        ParseCase{"https://h/\xC3(\xFF", nullptr, "https://h/%EF%BF%BD(%EF%BF%BD", "https://h"},
        ParseCase{"https://\xE2\x82/", nullptr, nullptr, nullptr}));

TEST(Url, ExposesRecordAndDefaultPorts) {
  const auto url = Url::parse("https://u:p@[::1]:8443/a/b?q#f");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->host()->kind, HostKind::IPv6);
  EXPECT_EQ(url->port(), 8443);
  EXPECT_TRUE(url->includes_credentials());
  // Leaves off the "#f" but keeps the query.
  EXPECT_EQ(url->href(/*exclude_fragment=*/true), "https://u:p@[::1]:8443/a/b?q");
  EXPECT_EQ(Url::default_port("http"), 80);
  EXPECT_EQ(Url::default_port("wss"), 443);
  EXPECT_EQ(Url::default_port("ftp"), 21);
  // "file" is a special scheme, as checked below, and still has no default port.
  EXPECT_EQ(Url::default_port("file"), std::nullopt);
  EXPECT_TRUE(Url::is_special_scheme("file"));
  EXPECT_FALSE(Url::is_special_scheme("mailto"));
  EXPECT_TRUE(Url::parse("mailto:x")->has_opaque_path());
}

TEST(Url, DomainToAsciiStrictAppliesHyphenAndStd3Rules) {
  // Without the second argument the lenient rules apply, and each lenient line is followed by its
  // strict counterpart. Strict mode refuses the underscore, hyphens in third and fourth place as
  // in "ab--c", and the empty label in "a..ü".
  EXPECT_EQ(domain_to_ascii("Bücher.de"), "xn--bcher-kva.de");
  EXPECT_EQ(domain_to_ascii("Bücher.de", true), "xn--bcher-kva.de");
  EXPECT_EQ(domain_to_ascii("a_b.ü"), "a_b.xn--tda");
  EXPECT_EQ(domain_to_ascii("a_b.ü", true), std::nullopt);
  EXPECT_EQ(domain_to_ascii("ab--c.ü"), "ab--c.xn--tda");
  EXPECT_EQ(domain_to_ascii("ab--c.ü", true), std::nullopt);
  EXPECT_EQ(domain_to_ascii("a..ü"), "a..xn--tda");
  EXPECT_EQ(domain_to_ascii("a..ü", true), std::nullopt);
}

// Inputs built to make a careless parser quadratic or deep; they must simply finish.
TEST(Url, HostileInputsFinish) {
  const std::string many_dots(200000, '.');
  const std::string many_at(200000, '@');
  std::string many_segments;
  // Each round removes the segment that the previous one added, so the path stays short although
  // the input has 250000 characters.
  for (int i = 0; i < 50000; ++i) many_segments += "../a/";
  EXPECT_TRUE(Url::parse("http://h/" + many_segments));
  // The at signs leave credentials with nothing behind them, and a special URL needs a host.
  EXPECT_FALSE(Url::parse("http://" + many_at));
  // The last at sign separates the host; the earlier ones belong to the user name and have to be
  // encoded.
  EXPECT_TRUE(Url::parse("http://u" + many_at + "h/"));
  EXPECT_TRUE(Url::parse("http://" + many_dots + "/"));
  // Leading zeros do not count towards the port's value, so this is port 80 and not an overflow.
  EXPECT_TRUE(Url::parse("http://h:" + std::string(100000, '0') + "80/"));
  // The closing "x" keeps the spaces inside the path; at the very end they would be trimmed as
  // surrounding whitespace.
  EXPECT_TRUE(Url::parse("sc:" + std::string(200000, ' ') + "x"));
}

// ---- setters ----------------------------------------------------------------------------------

enum class Part {
  Href,
  Protocol,
  Username,
  Password,
  Host,
  Hostname,
  Port,
  Pathname,
  Search,
  Hash
};

struct SetterCase {
  const char* url;
  Part part;
  const char* value;
  // What the setter returns. False does not imply an unchanged URL, so href is compared in either
  // case.
  bool accepted;
  const char* href;
};

void PrintTo(const SetterCase& c, std::ostream* os) {
  *os << c.url << " part " << static_cast<int>(c.part) << " = \"" << c.value << '"';
}

bool apply(Url& url, Part part, std::string_view value) {
  switch (part) {
    case Part::Href:
      // Replaces the whole URL or nothing: text that does not parse leaves the old one.
      return url.set_href(value);
    case Part::Protocol:
      // Cannot cross between special and other schemes: "http" may become "wss" but not "foo".
      // Text after a colon is ignored, so "wss:ignored" works. Going from "http" to "https" on
      // port 443 drops the port, as it is now the default.
      return url.set_protocol(value);
    case Part::Username:
      // Needs a URL that has a host and is not "file". Delimiters are encoded, so "me:@ you"
      // becomes "me%3A%40%20you", and an empty value removes the name.
      return url.set_username(value);
    case Part::Password:
      return url.set_password(value);
    case Part::Host:
      return url.set_host(value);
    case Part::Hostname:
      // A port is not accepted here, so "b:80" changes nothing. A slash merely ends the host, and
      // "b/c" sets "b".
      return url.set_hostname(value);
    case Part::Port:
      // Reads leading digits and ignores the rest: "81xyz" sets 81, "x" is refused. 65536 is over
      // the 16-bit range, the scheme's default is stored as no port, and an empty value removes
      // the port.
      return url.set_port(value);
    case Part::Pathname:
      return url.set_pathname(value);
    case Part::Search:
      return url.set_search(value);
    case Part::Hash:
      // Works on opaque paths too, so "mailto:x" can gain a fragment. Only the first "#" is
      // dropped; a later one stays in the text.
      return url.set_hash(value);
  }
  // Reached only for a value outside the enum. The switch has no default label, so compilers can
  // warn when a new part is not handled.
  return false;
}

class UrlSetter : public ::testing::TestWithParam<SetterCase> {};

TEST_P(UrlSetter, ChangesAsTheUrlApi) {
  const auto& c = GetParam();
  auto url = Url::parse(c.url);
  ASSERT_TRUE(url);
  // Must run before href is compared, since it changes the URL in place.
  EXPECT_EQ(apply(*url, c.part, c.value), c.accepted);
  EXPECT_EQ(url->href(), c.href);
  // Whatever a setter leaves must read back as the same URL.
  const auto again = Url::parse(url->href());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->href(), url->href());
}

// Each row gives the starting URL, the part, the value, the expected return value and the expected
// href. Most parts have both accepted and refused values, and a refusal usually repeats the
// starting URL as its href.
INSTANTIATE_TEST_SUITE_P(
    Api, UrlSetter,
    ::testing::Values(
        SetterCase{"http://a/", Part::Href, "https://b/c", true, "https://b/c"},
        SetterCase{"http://a/", Part::Href, "no scheme", false, "http://a/"},
        SetterCase{"http://a:443/", Part::Protocol, "https", true, "https://a/"},
        SetterCase{"http://a/", Part::Protocol, "wss:ignored", true, "wss://a/"},
        SetterCase{"http://a/", Part::Protocol, "foo", false, "http://a/"},
        SetterCase{"foo://a/", Part::Protocol, "http", false, "foo://a/"},
        SetterCase{"http://u@a/", Part::Protocol, "file", false, "http://u@a/"},
        SetterCase{"file:///x", Part::Protocol, "http", false, "file:///x"},
        SetterCase{"http://a/", Part::Protocol, "1x", false, "http://a/"},
        SetterCase{"http://a/", Part::Username, "me:@ you", true, "http://me%3A%40%20you@a/"},
        SetterCase{"http://u@a/", Part::Username, "", true, "http://a/"},
        SetterCase{"file:///x", Part::Username, "me", false, "file:///x"},
        SetterCase{"sc:/x", Part::Username, "me", false, "sc:/x"},
        SetterCase{"http://a/", Part::Password, "p/w", true, "http://:p%2Fw@a/"},
        SetterCase{"http://a/", Part::Host, "B.example:8080", true, "http://b.example:8080/"},
        SetterCase{"http://a:1/", Part::Host, "b", true, "http://b:1/"},
        SetterCase{"http://a/", Part::Host, "b:99999", false, "http://b/"},
        SetterCase{"http://a/", Part::Host, "", false, "http://a/"},
        SetterCase{"sc://a/p", Part::Host, "", true, "sc:///p"},
        SetterCase{"sc://u@a/p", Part::Host, "", false, "sc://u@a/p"},
        SetterCase{"mailto:x", Part::Host, "a", false, "mailto:x"},
        SetterCase{"file://a/p", Part::Host, "localhost", true, "file:///p"},
        SetterCase{"http://a/", Part::Hostname, "b:80", false, "http://a/"},
        SetterCase{"http://a/", Part::Hostname, "b/c", true, "http://b/"},
        SetterCase{"http://a/", Part::Port, "8080", true, "http://a:8080/"},
        SetterCase{"http://a:8080/", Part::Port, "80", true, "http://a/"},
        SetterCase{"http://a/", Part::Port, "81xyz", true, "http://a:81/"},
        SetterCase{"http://a:81/", Part::Port, "", true, "http://a/"},
        SetterCase{"http://a/", Part::Port, "65536", false, "http://a/"},
        SetterCase{"http://a/", Part::Port, "x", false, "http://a/"},
        SetterCase{"file:///x", Part::Port, "1", false, "file:///x"},
        SetterCase{"http://a/b", Part::Pathname, "c d/../e?#", true, "http://a/e%3F%23"},
        SetterCase{"http://a/b", Part::Pathname, "", true, "http://a/"},
        SetterCase{"sc://a/b", Part::Pathname, "", true, "sc://a"},
        SetterCase{"sc:/b", Part::Pathname, "//x", true, "sc:/.//x"},
        SetterCase{"mailto:x", Part::Pathname, "y", false, "mailto:x"},
        SetterCase{"http://a/?x", Part::Search, "?a b#'", true, "http://a/?a%20b%23%27"},
        SetterCase{"sc://a/", Part::Search, "'", true, "sc://a/?'"},
        SetterCase{"http://a/?x", Part::Search, "", true, "http://a/"},
        SetterCase{"http://a/", Part::Search, "?", true, "http://a/?"},
        SetterCase{"http://a/", Part::Hash, "#x y#`", true, "http://a/#x%20y#%60"},
        SetterCase{"http://a/#x", Part::Hash, "", true, "http://a/"},
        SetterCase{"mailto:x", Part::Hash, "f", true, "mailto:x#f"}));

}  // namespace
}  // namespace qv
