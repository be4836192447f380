// The URL parser against the web-platform-tests data (every case of urltestdata.json and
// toascii.json is its own test; IdnaTestV2.json and setters_tests.json are a test each), plus the
// cases the shell relies on.
#include "base/url.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "known_failures.h"

namespace qv {
namespace {

using nlohmann::json;

const std::string kDataDir = QV_TEST_DATA_DIR;

// A JavaScript string can hold a lone surrogate, and some inputs do; the URL API takes its
// argument as a USVString, which turns each into U+FFFD. JSON text escapes them (\ud900), and the
// JSON reader refuses them, so in a file that holds one they become U+FFFD before reading, as the
// harness would pass them.
std::string lone_surrogates_replaced(const std::string& text) {
  const auto escape_at = [&text](std::size_t i) -> int {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    return static_cast<int>(std::stoul(text.substr(i + 2, 4), nullptr, 16));
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const int unit = escape_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int next = escape_at(i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.append(text, i, 12);
        i += 11;
      } else {
        out += "\\ufffd";
        i += 5;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += "\\ufffd";
      i += 5;
    } else {
      out.append(text, i, 2);  // any other escape, \\ included, is kept whole
      ++i;
    }
  }
  return out;
}

json load_wpt(const std::string& name) {
  std::ifstream in(kDataDir + "/wpt/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  json data = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (data.is_discarded()) {
    data = json::parse(lone_surrogates_replaced(text.str()), nullptr, /*allow_exceptions=*/false);
  }
  return data;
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

// Each URL API attribute the data gives that a case names; an attribute the case leaves out is
// not compared ("origin" is given for some cases only).
void compare_attributes(const Url& url, const json& expected,
                        std::vector<std::string>& mismatches) {
  const std::pair<const char*, std::string> actual[] = {
      {"href", url.href()},         {"origin", url.origin()},     {"protocol", url.protocol()},
      {"username", url.username()}, {"password", url.password()}, {"host", url.host_port()},
      {"hostname", url.hostname()}, {"port", url.port_text()},    {"pathname", url.pathname()},
      {"search", url.search()},     {"hash", url.hash()},
  };
  for (const auto& [key, value] : actual) {
    if (!expected.contains(key)) continue;
    const auto want = expected[key].get<std::string>();
    if (value != want) {
      mismatches.push_back(std::string(key) + ": got " + json(value).dump() + ", expected " +
                           json(want).dump());
    }
  }
}

std::vector<std::string> compare_with_expected(const std::optional<Url>& url, const json& c) {
  std::vector<std::string> mismatches;
  if (c.value("failure", false)) {
    if (url) mismatches.push_back("expected failure, parsed as " + url->href());
    return mismatches;
  }
  if (!url) {
    mismatches.push_back("failed to parse, expected " + c["href"].dump());
    return mismatches;
  }
  compare_attributes(*url, c, mismatches);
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

// ---- the larger data files: every case in one test -------------------------------------------

// The per-case tests of this program read their data files when they are registered, in every one
// of its processes, and ctest starts one a case; IdnaTestV2.json and setters_tests.json would more
// than double what each of them reads. So these two files are read by one test each, which reports
// every case that fails by itself, and counts those a listed known failure explains.
struct Tally {
  std::size_t cases = 0;
  std::size_t passed = 0;
  std::size_t known = 0;
};

void add_outcome(Tally& tally, const std::string& which, const std::vector<std::string>& mismatches,
                 const std::string* known_reason) {
  ++tally.cases;
  if (known_reason != nullptr && !mismatches.empty()) {
    ++tally.known;
  } else if (known_reason != nullptr) {
    ADD_FAILURE() << which << " is listed as a known failure but passes now; remove it from the "
                  << "list (reason given: " << *known_reason << ")";
  } else if (mismatches.empty()) {
    ++tally.passed;
  } else {
    for (const auto& mismatch : mismatches) ADD_FAILURE() << which << ": " << mismatch;
  }
}

void print_tally(const char* file, const Tally& tally) {
  std::printf("%s: %zu cases, %zu pass, %zu known failures\n", file, tally.cases, tally.passed,
              tally.known);
}

// ---- IdnaTestV2.json --------------------------------------------------------------------------

// UTS 46's own conformance cases, reduced to what the URL Standard's domain-to-ASCII does, run as
// the harness runs them: each input as the host of "https://INPUT/x", with the code points that
// would end the host there percent-encoded so that they reach the host parser instead. A null
// output means the URL does not parse. The empty input cannot be put in a URL and is left out.
struct IdnaCase {
  std::size_t index = 0;
  std::string input;
  std::optional<std::string> output;
};

void PrintTo(const IdnaCase& c, std::ostream* os) {
  *os << "IdnaTestV2.json[" << c.index << "] input " << json(c.input).dump();
}

std::vector<IdnaCase> idna_cases() {
  std::vector<IdnaCase> cases;
  const json data = load_wpt("IdnaTestV2.json");
  if (!data.is_array()) return cases;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (!data[i].is_object() || data[i]["input"] == "") continue;
    std::optional<std::string> output;
    if (data[i]["output"].is_string()) output = data[i]["output"].get<std::string>();
    cases.push_back({i, data[i]["input"].get<std::string>(), output});
  }
  return cases;
}

std::string encode_host_ending_code_points(std::string_view input) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  for (char c : input) {
    if (std::string_view(":/?#\\").find(c) == std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[static_cast<unsigned char>(c) & 0xF];
    }
  }
  return out;
}

std::vector<char32_t> code_points(std::string_view utf8) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out.push_back(cp);
    i += length;
  }
  return out;
}

const std::vector<testing::KnownCodePoints>& idna_known_code_points() {
  static const auto list = testing::load_known_code_points(kDataDir + "/idna-known-failures.txt");
  return list;
}

// The first listed gap the case runs into; only a case that expects a host can run into one.
const testing::KnownCodePoints* idna_known_gap(const IdnaCase& c) {
  if (!c.output) return nullptr;
  for (const char32_t cp : code_points(c.input)) {
    for (const auto& gap : idna_known_code_points()) {
      if (cp >= gap.first && cp <= gap.last) return &gap;
    }
  }
  return nullptr;
}

std::vector<std::string> check_idna_case(const IdnaCase& c) {
  const auto url = Url::parse("https://" + encode_host_ending_code_points(c.input) + "/x");
  std::vector<std::string> mismatches;
  if (!c.output) {
    if (url) mismatches.push_back("expected failure, parsed as " + url->href());
  } else if (!url) {
    mismatches.push_back("failed to parse, expected host " + *c.output);
  } else {
    compare_attributes(*url,
                       json{{"host", *c.output},
                            {"hostname", *c.output},
                            {"pathname", "/x"},
                            {"href", "https://" + *c.output + "/x"}},
                       mismatches);
  }
  return mismatches;
}

TEST(WptIdnaTestV2, MatchesExpectation) {
  const std::vector<IdnaCase> cases = idna_cases();
  ASSERT_FALSE(cases.empty()) << "IdnaTestV2.json missing or unreadable";
  Tally tally;
  for (const IdnaCase& c : cases) {
    const testing::KnownCodePoints* gap = idna_known_gap(c);
    add_outcome(tally, ::testing::PrintToString(c), check_idna_case(c),
                gap != nullptr ? &gap->reason : nullptr);
  }
  print_tally("IdnaTestV2.json", tally);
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

// ---- setters_tests.json ----------------------------------------------------------------------

using Setter = bool (Url::*)(std::string_view);

// The setter of each URL API attribute, by the attribute's name.
Setter setter_named(const std::string& attribute) {
  static const std::map<std::string, Setter> kSetters = {
      {"href", &Url::set_href},         {"protocol", &Url::set_protocol},
      {"username", &Url::set_username}, {"password", &Url::set_password},
      {"host", &Url::set_host},         {"hostname", &Url::set_hostname},
      {"port", &Url::set_port},         {"pathname", &Url::set_pathname},
      {"search", &Url::set_search},     {"hash", &Url::set_hash},
  };
  const auto it = kSetters.find(attribute);
  return it == kSetters.end() ? nullptr : it->second;
}

struct SetterCase {
  std::string attribute;  // the key in setters_tests.json
  std::size_t index = 0;  // in that key's array
  json data;
};

void PrintTo(const SetterCase& c, std::ostream* os) {
  *os << "setters_tests.json " << c.attribute << "[" << c.index << "] " << c.data["href"].dump()
      << " = " << c.data["new_value"].dump();
}

std::vector<SetterCase> setter_cases() {
  std::vector<SetterCase> cases;
  const json data = load_wpt("setters_tests.json");
  if (!data.is_object()) return cases;
  for (const auto& [attribute, list] : data.items()) {
    if (attribute == "comment") continue;
    for (std::size_t i = 0; i < list.size(); ++i) cases.push_back({attribute, i, list[i]});
  }
  return cases;
}

// As the harness runs a case: parse "href" without a base, set the attribute to "new_value",
// compare every attribute "expected" names. Whatever a setter leaves must also parse back as
// itself.
std::vector<std::string> check_setter_case(const SetterCase& c) {
  std::vector<std::string> mismatches;
  const Setter setter = setter_named(c.attribute);
  if (setter == nullptr) return {"no setter for the attribute " + c.attribute};
  auto url = Url::parse(c.data["href"].get<std::string>());
  if (!url) return {"the case's URL does not parse"};
  (void)((*url).*setter)(c.data["new_value"].get<std::string>());
  compare_attributes(*url, c.data["expected"], mismatches);
  const auto again = Url::parse(url->href());
  if (!again || again->href() != url->href()) {
    mismatches.push_back("the result " + json(url->href()).dump() + " does not parse back");
  }
  return mismatches;
}

TEST(WptSetters, MatchesExpectation) {
  const std::vector<SetterCase> cases = setter_cases();
  ASSERT_FALSE(cases.empty()) << "setters_tests.json missing or unreadable";
  Tally tally;
  for (const SetterCase& c : cases) {
    const testing::KnownFailure* known = find_known("setters_tests.json#" + c.attribute, c.index);
    add_outcome(tally, ::testing::PrintToString(c), check_setter_case(c),
                known != nullptr ? &known->reason : nullptr);
  }
  print_tally("setters_tests.json", tally);
}

// What the data does not say: whether a setter reports the value as taken. The URL pattern
// canonicaliser refuses a pattern on it; a value taken in part (a host with a bad port) is refused.
struct RefusalCase {
  const char* url;
  const char* attribute;
  const char* value;
  bool accepted;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.url << " " << c.attribute << " = \"" << c.value << '"';
}

class UrlSetterRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(UrlSetterRefusal, SaysWhetherTheValueWasTaken) {
  const auto& c = GetParam();
  auto url = Url::parse(c.url);
  ASSERT_TRUE(url);
  EXPECT_EQ(((*url).*setter_named(c.attribute))(c.value), c.accepted);
}

constexpr RefusalCase kRefusalCases[] = {
    {"http://a/", "href", "https://b/c", true},
    {"http://a/", "href", "no scheme", false},
    {"http://a/", "protocol", "wss:ignored", true},
    {"http://a/", "protocol", "foo", false},
    {"file:///x", "username", "me", false},
    {"http://a/", "host", "b:99999", false},
    {"http://a/", "host", "", false},
    {"sc://a/p", "host", "", true},
    {"http://a/", "hostname", "b:80", false},
    {"http://a/", "hostname", "b/c", true},
    {"http://a/", "port", "81xyz", true},
    {"http://a/", "port", "65536", false},
    {"mailto:x", "pathname", "y", false},
    {"http://a/", "search", "?", true},
    {"mailto:x", "hash", "f", true},
};

INSTANTIATE_TEST_SUITE_P(Api, UrlSetterRefusal, ::testing::ValuesIn(kRefusalCases));

// ---- the data and the list of known failures fit together -------------------------------------

TEST(UrlConformanceData, EveryKnownIdnaGapIsMet) {
  ASSERT_FALSE(idna_known_code_points().empty()) << "idna-known-failures.txt missing or empty";
  const std::vector<IdnaCase> cases = idna_cases();
  for (const auto& gap : idna_known_code_points()) {
    const bool met = std::ranges::any_of(cases, [&gap](const IdnaCase& c) {
      return c.output && std::ranges::any_of(code_points(c.input), [&gap](char32_t cp) {
               return cp >= gap.first && cp <= gap.last;
             });
    });
    EXPECT_TRUE(met) << "no case of IdnaTestV2.json runs into " << gap.reason
                     << "; remove it from the list";
  }
}

TEST(UrlConformanceData, KnownFailuresNameExistingCases) {
  ASSERT_FALSE(url_cases().empty()) << "urltestdata.json missing or unreadable";
  ASSERT_FALSE(host_cases().empty()) << "toascii.json missing or unreadable";
  for (const auto& [key, entry] : known_failures()) {
    // "setters_tests.json#host": the array under that key; a case's input is its new value.
    const std::size_t hash = entry.file.find('#');
    const json file = load_wpt(entry.file.substr(0, hash));
    const json data =
        hash == std::string::npos ? file : file.value(entry.file.substr(hash + 1), json());
    ASSERT_TRUE(data.is_array()) << entry.file;
    ASSERT_LT(entry.index, data.size()) << entry.file;
    const json& c = data[entry.index];
    ASSERT_TRUE(c.is_object()) << entry.file << "[" << entry.index << "] is a comment";
    EXPECT_EQ(c.value("input", c.value("new_value", json())).get<std::string>(), entry.input)
        << entry.file << "[" << entry.index << "]: the list no longer fits the data";
  }
}

}  // namespace
}  // namespace qv
