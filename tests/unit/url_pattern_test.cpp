// The URL pattern matcher against the web-platform-tests data (each case its own test; cases
// needing what the matcher does not support are reported as out of scope), plus the shell's
// scope patterns.
#include "base/url_pattern.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/url_pattern_tokenizer.h"
#include "known_failures.h"

namespace qv {
namespace {

using nlohmann::json;

const std::string kDataDir = QV_TEST_DATA_DIR;
constexpr const char* kDataFile = "urlpatterntestdata.json";

// The data has lone UTF-16 surrogates in "\uXXXX" escapes, which a JavaScript harness turns
// into U+FFFD when it converts them to a USVString; do the same before parsing.
std::string replace_lone_surrogate_escapes(const std::string& text) {
  // Gives the code unit of a complete escape at i, or -1 when there is none. As -1 lies outside
  // both surrogate ranges, callers may probe beyond the end of the text without a check of their
  // own.
  const auto unit_at = [&text](std::size_t i) -> int {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    return std::stoi(text.substr(i + 2, 4), nullptr, 16);
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    if (text[i + 1] != 'u') {
      out += text.substr(i, 2);
      ++i;
      continue;
    }
    const int unit = unit_at(i);
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    const int next = unit_at(i + 6);
    if (high && next >= 0xDC00 && next <= 0xDFFF) {
      out += text.substr(i, 12);
      i += 11;
    } else {
      out += (high || low) ? std::string("\\uFFFD") : text.substr(i, 6);
      i += 5;
    }
  }
  return out;
}

json load_data() {
  std::ifstream in(kDataDir + "/wpt/" + kDataFile);
  std::ostringstream text;
  text << in.rdbuf();
  // A missing file reads as empty text, and a parse failure gives a discarded value instead of an
  // exception. Either way is_array() is false, which pattern_cases() relies on.
  return json::parse(replace_lone_surrogate_escapes(text.str()), nullptr,
                     /*allow_exceptions=*/false);
}

const auto& known_failures() {
  // Loaded once on first use and kept for the whole run, so pointers to its entries that are
  // handed to report_outcome stay valid.
  static const auto list =
      testing::load_known_failures(kDataDir + "/urlpattern-known-failures.txt");
  return list;
}

constexpr const char* kComponents[] = {"protocol", "username", "password", "hostname",
                                       "port",     "pathname", "search",   "hash"};

// ---- which cases we can run ------------------------------------------------------------------

// Regular expression groups are the one part of the syntax we refuse; a group whose expression
// is exactly what a wildcard stands for is the wildcard and is supported.
bool uses_regexp_group(std::string_view pattern) {
  // Lenient tokenizing lets malformed patterns through to the scan. If even that fails, the case
  // counts as in scope and the constructor itself is tested on it.
  const auto tokens = url_pattern::tokenize(pattern, url_pattern::TokenizePolicy::Lenient);
  if (!tokens) return false;
  for (const auto& token : *tokens) {
    if (token.type != url_pattern::TokenType::Regexp) continue;
    // These are the full wildcard and the segment wildcards for a "/" delimiter, a "." delimiter
    // and none. For "/:id(\\d+)" in C++ notation the group's value is \d+, which is not among
    // them, so the case is left out.
    if (token.value != ".*" && token.value != "[^\\/]+?" && token.value != "[^\\.]+?" &&
        token.value != "[^]+?") {
      return true;
    }
  }
  return false;
}

bool any_component_uses_regexp(const json& value) {
  if (value.is_string()) return uses_regexp_group(value.get<std::string>());
  if (!value.is_object()) return false;
  // An options object has none of these keys and so comes out as false. A baseURL is not looked
  // at, since it is a URL and not a pattern.
  for (const char* key : kComponents) {
    if (value.contains(key) && value[key].is_string() &&
        uses_regexp_group(value[key].get<std::string>())) {
      return true;
    }
  }
  return false;
}

// Why a case cannot be run against our API, or nothing when it can.
std::optional<std::string> out_of_scope_reason(const json& c) {
  const json& pattern = c["pattern"];
  // The pattern is the list of constructor arguments. This test comes first, so a case with
  // several obstacles is counted under the regular expression reason.
  for (const auto& argument : pattern) {
    if (any_component_uses_regexp(argument)) return "regular expression group in the pattern";
  }
  if (pattern.size() >= 2 && pattern[0].is_object() && pattern[1].is_string()) {
    return "constructor called with a URLPatternInit and a base URL (a JavaScript overload)";
  }
  // Catches argument lists such as text, options, base: with three arguments the options have to
  // come last.
  if (pattern.size() >= 2 && pattern[1].is_object() && pattern.size() == 3) {
    return "constructor arguments in an order only JavaScript overloads can take";
  }
  const json inputs = c.value("inputs", json::array());
  if (inputs.size() >= 2 && inputs[0].is_object()) {
    return "test() called with a URLPatternInit and a base URL (a JavaScript overload)";
  }
  return std::nullopt;
}

// ---- running one case ------------------------------------------------------------------------

UrlPatternInit init_from(const json& object) {
  UrlPatternInit init;
  const auto take = [&object](const char* key, std::optional<std::string>& field) {
    // A missing key leaves the field unset, whereas an empty string sets it to an empty pattern.
    // Folding the two together would change what is being tested.
    if (object.contains(key) && object[key].is_string()) field = object[key].get<std::string>();
  };
  take("protocol", init.protocol);
  take("username", init.username);
  take("password", init.password);
  take("hostname", init.hostname);
  take("port", init.port);
  take("pathname", init.pathname);
  take("search", init.search);
  take("hash", init.hash);
  take("baseURL", init.base_url);
  return init;
}

UrlPatternOptions options_from(const json& object) {
  // The object test comes first because value() throws on anything that is not an object.
  return {object.is_object() && object.value("ignoreCase", false)};
}

std::expected<UrlPattern, std::string> construct(const json& pattern) {
  // An empty list stands for a constructor call without arguments.
  if (pattern.empty()) return UrlPattern::create(UrlPatternInit{});
  if (pattern[0].is_object()) {
    return UrlPattern::create(init_from(pattern[0]),
                              pattern.size() > 1 ? options_from(pattern[1]) : UrlPatternOptions{});
  }
  // From here the accepted forms are text, text with base, text with options, and text with base
  // and options. Other orders would be misread without notice, so out_of_scope_reason() has to run
  // before a case gets here.
  const auto text = pattern[0].get<std::string>();
  std::optional<std::string> base;
  UrlPatternOptions options;
  if (pattern.size() > 1 && pattern[1].is_string()) base = pattern[1].get<std::string>();
  if (pattern.size() > 1 && pattern[1].is_object()) options = options_from(pattern[1]);
  if (pattern.size() > 2) options = options_from(pattern[2]);
  // The view points into base, which therefore has to live until the call returns.
  return UrlPattern::create(text, base ? std::optional<std::string_view>(*base) : std::nullopt,
                            options);
}

bool run_test(const UrlPattern& pattern, const json& inputs) {
  // No inputs means matching against an input with no components given.
  if (inputs.empty()) return pattern.test(UrlPatternInit{});
  if (inputs[0].is_object()) return pattern.test(init_from(inputs[0]));
  const auto url = inputs[0].get<std::string>();
  if (inputs.size() > 1) {
    // An empty base URL string fails to parse, so nothing matches.
    const auto base = inputs[1].get<std::string>();
    return !base.empty() && pattern.test(url, base);
  }
  return pattern.test(url);
}

std::string component_of(const UrlPattern& pattern, std::string_view name) {
  if (name == "protocol") return pattern.protocol();
  if (name == "username") return pattern.username();
  if (name == "password") return pattern.password();
  if (name == "hostname") return pattern.hostname();
  if (name == "port") return pattern.port();
  if (name == "pathname") return pattern.pathname();
  if (name == "search") return pattern.search();
  // Any other name ends up here, so callers must pass one of kComponents.
  return pattern.hash();
}

std::string url_getter(const Url& url, std::string_view name) {
  if (name == "protocol") return url.scheme();
  if (name == "hostname") return url.hostname();
  if (name == "port") return url.port_text();
  if (name == "pathname") return url.pathname();
  // Pattern components have no leading delimiter, so "?a=1" has to be compared as "a=1". The same
  // goes for "#" in the fragment.
  if (name == "search") return url.search().empty() ? "" : url.search().substr(1);
  if (name == "hash") return url.hash().empty() ? "" : url.hash().substr(1);
  return {};
}

// The expected pattern text of a component when the case does not give it, worked out as the
// web-platform-tests harness does.
std::string implied_component(const json& c, std::string_view component) {
  const json& pattern = c["pattern"];
  // The base comes from the init object's baseURL or from a second string argument. It stays unset
  // if there is none or it does not parse.
  std::optional<Url> base;
  if (!pattern.empty() && pattern[0].is_object() && pattern[0].contains("baseURL")) {
    base = Url::parse(pattern[0]["baseURL"].get<std::string>());
  } else if (pattern.size() > 1 && pattern[1].is_string()) {
    base = Url::parse(pattern[1].get<std::string>());
  }
  // For each component, the ones whose presence in the init object stops it from being inherited
  // from the base. With a pathname and a baseURL given, the search becomes "*" while the hostname
  // is still taken from the base.
  static const std::map<std::string_view, std::vector<std::string_view>> kEarlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  // Checked first because the data's explicit statement overrides the rules below.
  if (c.contains("exactly_empty_components")) {
    for (const auto& name : c["exactly_empty_components"]) {
      if (name == component) return "";
    }
  }
  const std::string key(component);
  // A non-empty component is expected back word for word. An empty one falls through to the
  // inheritance rules.
  if (!pattern.empty() && pattern[0].is_object() && pattern[0].contains(key) &&
      !pattern[0][key].get<std::string>().empty()) {
    return pattern[0][key].get<std::string>();
  }
  if (!pattern.empty() && pattern[0].is_object()) {
    for (auto earlier : kEarlier.at(component)) {
      if (pattern[0].contains(std::string(earlier))) return "*";
    }
  }
  // User name and password are not inherited from a base, so they fall through to the wildcard.
  if (base && component != "username" && component != "password") {
    return url_getter(*base, component);
  }
  return "*";
}

std::vector<std::string> check_case(const json& c) {
  // Collects every difference instead of stopping at the first, so one run shows the whole extent
  // of a failure. An empty list means the case passed.
  std::vector<std::string> mismatches;
  const auto pattern = construct(c["pattern"]);
  const json expected_obj = c.value("expected_obj", json::object());
  // When an error is expected there is nothing further to compare, whether or not the constructor
  // failed.
  if (expected_obj == "error") {
    if (pattern) mismatches.push_back("expected the constructor to fail");
    return mismatches;
  }
  if (!pattern) {
    mismatches.push_back("constructor failed: " + pattern.error());
    return mismatches;
  }
  for (const char* component : kComponents) {
    const std::string expected = expected_obj.contains(component)
                                     ? expected_obj[component].get<std::string>()
                                     : implied_component(c, component);
    const std::string actual = component_of(*pattern, component);
    if (actual != expected) {
      mismatches.push_back(std::string(component) + ": got " + json(actual).dump() + ", expected " +
                           json(expected).dump());
    }
  }
  const json expected_match = c.value("expected_match", json());
  // An object means a match is wanted; null or a missing key means none. The captured groups
  // inside the object are not compared.
  const bool want = expected_match.is_object();
  const bool got = run_test(*pattern, c.value("inputs", json::array()));
  if (got != want) {
    mismatches.push_back(std::string("test(") + c.value("inputs", json::array()).dump() +
                         ") gave " + (got ? "true" : "false"));
  }
  return mismatches;
}

struct PatternCase {
  // The position in the data file, which also serves as the key in the known-failure list and as
  // the test's name.
  std::size_t index = 0;
  json data;
};

void PrintTo(const PatternCase& c, std::ostream* os) {
  *os << kDataFile << "[" << c.index << "] pattern " << c.data["pattern"].dump() << " inputs "
      << c.data.value("inputs", json::array()).dump();
}

std::vector<PatternCase> pattern_cases() {
  std::vector<PatternCase> cases;
  const json data = load_data();
  // Runs while tests are being registered, where no assertion could report a problem. An empty
  // list is returned instead, and ScopeIsReported fails on it.
  if (!data.is_array()) return cases;
  for (std::size_t i = 0; i < data.size(); ++i) cases.push_back({i, data[i]});
  return cases;
}

class UrlPatternTestData : public ::testing::TestWithParam<PatternCase> {};

TEST_P(UrlPatternTestData, MatchesExpectation) {
  const auto& c = GetParam();
  // Skips before the known-failure list is consulted, so an entry for an out-of-scope case has no
  // effect here.
  if (const auto reason = out_of_scope_reason(c.data)) GTEST_SKIP() << "out of scope: " << *reason;
  const auto it = known_failures().find({kDataFile, c.index});
  testing::report_outcome(check_case(c.data), it == known_failures().end() ? nullptr : &it->second);
}

std::string pattern_case_name(const ::testing::TestParamInfo<PatternCase>& p) {
  // GoogleTest wants unique names made of letters, digits and underscores, so the index is used
  // rather than the pattern.
  return "case_" + std::to_string(p.param.index);
}

INSTANTIATE_TEST_SUITE_P(Wpt, UrlPatternTestData, ::testing::ValuesIn(pattern_cases()),
                         pattern_case_name);

// Prints how much of the data is run, so that the out-of-scope share is visible in every run.
TEST(UrlPatternConformanceData, ScopeIsReported) {
  const auto cases = pattern_cases();
  ASSERT_FALSE(cases.empty()) << kDataFile << " missing or unreadable";
  std::map<std::string, int> out_of_scope;
  int in_scope = 0;
  for (const auto& c : cases) {
    if (const auto reason = out_of_scope_reason(c.data)) {
      ++out_of_scope[*reason];
    } else {
      ++in_scope;
    }
  }
  std::cout << kDataFile << ": " << cases.size() << " cases, " << in_scope << " run, "
            << known_failures().size() << " of them known failures\n";
  for (const auto& [reason, count] : out_of_scope) {
    std::cout << "  out of scope (" << count << "): " << reason << "\n";
  }
  for (const auto& [key, entry] : known_failures()) {
    // Has to stop the test before the next line indexes with it. Comparing the recorded pattern
    // text then catches an updated data file in which the cases have moved.
    ASSERT_LT(entry.index, cases.size());
    EXPECT_EQ(cases[entry.index].data["pattern"].dump(), entry.input)
        << "the known-failure list no longer fits the data at index " << entry.index;
  }
}

// ---- the shell's scope patterns --------------------------------------------------------------

struct ScopeCase {
  const char* pattern;
  const char* url;
  bool admitted;
};

void PrintTo(const ScopeCase& c, std::ostream* os) {
  *os << c.pattern << " " << (c.admitted ? "admits " : "refuses ") << c.url;
}

class UrlPatternScope : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(UrlPatternScope, AdmitsOnlyThePortalOrigin) {
  const auto& c = GetParam();
  const auto pattern = UrlPattern::create_for_scope(c.pattern);
  ASSERT_TRUE(pattern) << pattern.error();
  const auto url = Url::parse(c.url);
  // An unparsable URL must stop the test here, or a row that expects a refusal could pass for the
  // wrong reason.
  ASSERT_TRUE(url);
  EXPECT_EQ(pattern->test(*url), c.admitted);
}

std::vector<ScopeCase> scope_cases() {
  std::vector<ScopeCase> cases;
  for (const char* pattern : {"https://portal.quorvane.ru", "https://portal.quorvane.ru/*",
                              "https://portal.quorvane.ru/"}) {
    // The explicit 443 is the https default and the host's case is folded, so both are the same
    // origin. Credentials in the URL do not change the outcome either.
    for (const char* url : {"https://portal.quorvane.ru/", "https://portal.quorvane.ru/a/b?x#y",
                            "https://portal.quorvane.ru:443/", "https://PORTAL.quorvane.ru/app",
                            "https://user:pw@portal.quorvane.ru/"}) {
      cases.push_back({pattern, url, true});
    }
    // Each URL differs in scheme, host or port, or has the wanted host only in its path or query.
    // The trailing dot makes a different host name.
    for (const char* url :
         {"http://portal.quorvane.ru/", "https://evil.portal.quorvane.ru/",
          "https://portal.quorvane.ru.evil.com/", "https://portal.quorvane.ru:8443/",
          "wss://portal.quorvane.ru/", "https://portal.quorvane.ru./",
          "https://evil.com/portal.quorvane.ru/", "https://evil.com/?https://portal.quorvane.ru/",
          "quorvane://localhost/index.html"}) {
      cases.push_back({pattern, url, false});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Shell, UrlPatternScope, ::testing::ValuesIn(scope_cases()));

TEST(UrlPattern, ScopeRuleOnlyWidensTrivialParts) {
  // Path, query and fragment all say something here, so the scope rule leaves them exact.
  const auto exact = UrlPattern::create_for_scope("https://h/app?x=1#top");
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->pathname(), "/app");
  EXPECT_EQ(exact->search(), "x=1");
  EXPECT_EQ(exact->hash(), "top");
  EXPECT_TRUE(exact->test("https://h/app?x=1#top"));
  EXPECT_FALSE(exact->test("https://h/app?x=2#top"));

  // A bare "/", an empty query and an empty fragment are the trivial parts, and each is opened to
  // "*".
  const auto empty_parts = UrlPattern::create_for_scope("https://h/?#");
  ASSERT_TRUE(empty_parts) << empty_parts.error();
  EXPECT_EQ(empty_parts->pathname(), "*");
  EXPECT_EQ(empty_parts->search(), "*");
  EXPECT_EQ(empty_parts->hash(), "*");

  // Without the rule the standard keeps "/" exact and the query and fragment open.
  const auto plain = UrlPattern::create("https://h/");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->pathname(), "/");
  EXPECT_TRUE(plain->test("https://h/?q#f"));
  EXPECT_FALSE(plain->test("https://h/a"));
}

TEST(UrlPattern, RefusesWhatItDoesNotSupport) {
  // In order: two regular expression groups, a relative pattern without a base, an unclosed brace,
  // a repeated group name and a space in the scheme.
  for (const char* pattern : {"https://h/:id(\\d+)", "https://h/(a|b)", "/no-scheme",
                              "https://h/{open", "https://h/:a/:a", "ht tp://h/"}) {
    const auto result = UrlPattern::create(pattern);
    EXPECT_FALSE(result) << pattern;
    if (!result) {
      EXPECT_FALSE(result.error().empty());
    }
  }
  // The counterpart of "/no-scheme": a relative pattern is accepted once a base supplies the rest.
  EXPECT_TRUE(UrlPattern::create("/relative/*", "https://h/base/"));
}

TEST(UrlPattern, WildcardsAndGroups) {
  // In the first URL "*" takes "a.b", ":section" takes "docs" and the second "*" takes "x/y",
  // slash included. The second URL lacks the dot before "example", the third lacks the section
  // segment.
  const auto p = UrlPattern::create("https://*.example.com/:section/*.html");
  ASSERT_TRUE(p) << p.error();
  EXPECT_TRUE(p->test("https://a.b.example.com/docs/x/y.html"));
  EXPECT_FALSE(p->test("https://example.com/docs/y.html"));
  EXPECT_FALSE(p->test("https://a.example.com/y.html"));
  // The optional group includes the slash before it, which is why "/items" alone matches. A named
  // group stops at the next slash, so "/items/7/8" does not.
  const auto optional = UrlPattern::create("https://h/items/:id?");
  ASSERT_TRUE(optional) << optional.error();
  EXPECT_TRUE(optional->test("https://h/items"));
  EXPECT_TRUE(optional->test("https://h/items/7"));
  EXPECT_FALSE(optional->test("https://h/items/7/8"));
}

// Matching runs in time linear in the input, so a long hostile URL against a pattern full of
// wildcards must simply finish.
TEST(UrlPattern, LongInputsFinish) {
  const auto p = UrlPattern::create("https://h/*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(p) << p.error();
  // There is no "b" in the path, so the match can only fail, and a backtracking matcher would try
  // an enormous number of ways to place the literal a's first.
  EXPECT_FALSE(p->test("https://h/" + std::string(200000, 'a')));
}

}  // namespace
}  // namespace qv
