/*
 * Checks that DocumentRules admit and refuse the same URLs in both of their forms: the JSON rule
 * list written for an engine, and the functions that judge a URL directly. RuleListMatcher plays
 * the engine's part by evaluating the generated list. Top-level cases go through expect_top_level,
 * which asks both forms, while frames are checked separately. Top-level documents are refused
 * unless a rule admits them; frames are admitted unless their scheme is listed as unframeable. The
 * last test looks at the generated filters themselves and the syntax they may use.
 */
#include "platform/content_rule_list.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "rule_list_matcher.h"

namespace qv::platform {
namespace {

using Hosts = OriginPattern::Hosts;
using Ports = OriginPattern::Ports;

struct Case {
  std::string url;
  bool admitted;
};

// Both readings of the rules, the engine's rule list and the direct one (for engines asked per
// load), on every case.
void expect_top_level(const DocumentRules& rules, const std::vector<Case>& cases) {
  // Built once for all cases and kept as text so that a failure can print the rules. If only one
  // of the two expectations below fails for a URL, the two forms have drifted apart.
  const std::string list = content_rule_list(rules);
  const testing::RuleListMatcher matcher(list);
  for (const Case& c : cases) {
    EXPECT_EQ(matcher.admits(c.url, "top-document"), c.admitted) << c.url << "\nrules: " << list;
    EXPECT_EQ(admits_top_level_document(rules, c.url), c.admitted) << "read directly: " << c.url;
  }
}

TEST(ContentRuleList, ExactHostsAtTheirEffectivePort) {
  DocumentRules rules;
  rules.top_level_origins = {{"https", "portal.example", Hosts::kExactly, Ports::kEffective, 443},
                             {"http", "127.0.0.1", Hosts::kExactly, Ports::kEffective, 8765}};
  expect_top_level(
      rules, {
                 {"https://portal.example/", true},
                 {"https://portal.example/a?b#c", true},
                 {"https://user:pw@portal.example/", true},
                 {"https://portal.example:8443/", false},
                 {"http://portal.example/", false},
                 {"https://portal.examplex/", false},
                 {"https://portalxexample/", false},  // the dot is a dot
                 {"https://www.portal.example/", false},
                 {"https://portal.example.evil.test/", false},
                 {"https://portal.example@evil.test/", false},
                 {"https://portal.example:pw@evil.test/", false},
                 {"https://evil.test/https://portal.example/", false},
                 {"https://evil.test/?https://portal.example/", false},
                 {"HTTPS://PORTAL.EXAMPLE/", false},  // the engine's serialisation is lower-case
                 {"http://127.0.0.1:8765/app/", true},
                 {"http://127.0.0.1/app/", false},
                 {"http://127.0.0.1:87650/", false},
                 {"http://127.0.0.1:876/", false},
                 {"http://127.0.0.10:8765/", false},
             });
}

TEST(ContentRuleList, SubdomainsOnAnyPort) {
  DocumentRules rules;
  // Patterns add up, and one match is enough: the bare host has its own exact pattern beside the
  // one for subdomains. A subdomain needs the dot, so notvideo.example fails, and the text before
  // .video.example must not run across "/", "?" or "#", or another site could carry the name in
  // its path, query or fragment. Any port still means digits, so ":x" fails.
  rules.top_level_origins = {{"https", "video.example", Hosts::kSubdomains, Ports::kAny, {}},
                             {"https", "video.example", Hosts::kExactly, Ports::kAny, {}}};
  expect_top_level(rules, {
                              {"https://video.example/", true},
                              {"https://video.example:8443/x", true},
                              {"https://a.video.example/", true},
                              {"https://a.b.video.example:1/", true},
                              {"https://u@a.video.example/", true},
                              {"https://notvideo.example/", false},
                              {"https://a.video.example.evil.test/", false},
                              {"https://a.video.example@evil.test/", false},
                              {"https://x.video.example:pw@evil.test/", false},
                              {"https://evil.test/.video.example/", false},
                              {"https://evil.test#.video.example/", false},
                              {"https://evil.test?.video.example/", false},
                              {"https://a.video.example:x/", false},
                              {"http://a.video.example/", false},
                          });
}

TEST(ContentRuleList, SchemesThatAreNotSpecialEndTheirOriginAnyWay) {
  DocumentRules rules;
  // A URL parser adds no "/" to an empty path for such schemes, so the origin may be followed by
  // "/", "?", "#", a port or the end of the text. The second pattern asks for the effective port
  // but has none, so an explicit ":2" is refused. Its brackets must be escaped in a filter: read
  // as a character class, h[1] would match h1 and not itself.
  rules.top_level_origins = {{"app", "localhost", Hosts::kExactly, Ports::kAny, {}},
                             {"a+b.c", "h[1]", Hosts::kExactly, Ports::kEffective, {}}};
  expect_top_level(rules, {
                              {"app://localhost/index.html", true},
                              {"app://localhost", true},
                              {"app://localhost?x", true},
                              {"app://localhost#x", true},
                              {"app://localhost:9/", true},
                              {"app://localhostx/", false},
                              {"app://localhost.evil/", false},
                              {"app://LOCALHOST/", false},
                              {"app:localhost/", false},
                              {"a+b.c://h[1]/", true},
                              {"abb.c://h[1]/", false},  // metacharacters stand for themselves
                              {"a+b.c://h1/", false},
                              {"a+b.c://h[1]:2/", false},
                          });
}

TEST(ContentRuleList, BlobsOfTheirCreatorsAndWholeSchemes) {
  DocumentRules rules;
  // The creator's origin is compared with what follows "blob:", under the same host and port rules
  // as a page. A blob with the opaque origin "null" therefore has no creator that could match.
  rules.top_level_blob_creators = {
      {"https", "portal.example", Hosts::kExactly, Ports::kEffective, 443},
      {"app", "localhost", Hosts::kExactly, Ports::kAny, {}}};
  // Everything under the scheme is admitted, whatever follows the colon. The match must start at
  // the beginning of the URL, or xabout:blank would pass.
  rules.top_level_schemes = {"about"};
  expect_top_level(rules, {
                              {"blob:https://portal.example/5f0c", true},
                              {"blob:app://localhost/1", true},
                              {"blob:https://other.example/5f0c", false},
                              {"blob:https://portal.example.evil.test/1", false},
                              {"blob:null/1", false},
                              {"https://portal.example/",
                               false},  // the creator's own pages are not admitted by this
                              {"about:blank", true},
                              {"about:srcdoc", true},
                              {"data:text/html,x", false},
                              {"xabout:blank", false},
                          });
}

TEST(ContentRuleList, UnframeableSchemesAreKeptOutOfEveryFrame) {
  DocumentRules rules;
  // The same scheme is admitted at top level and barred from frames, so the two lists must act
  // independently on one URL.
  rules.top_level_origins = {{"app", "localhost", Hosts::kExactly, Ports::kAny, {}}};
  rules.unframeable_schemes = {"app"};
  const testing::RuleListMatcher matcher(content_rule_list(rules));
  EXPECT_TRUE(matcher.admits("app://localhost/index.html", "top-document"));
  EXPECT_FALSE(matcher.admits("app://localhost/index.html", "child-document"));
  // Barring ignores case, while admission at top level does not: an unexpected spelling ends in
  // refusal either way.
  EXPECT_FALSE(matcher.admits("APP://localhost/index.html", "child-document"));
  EXPECT_TRUE(matcher.admits("https://maps.example/", "child-document"));
  EXPECT_FALSE(matcher.admits("https://maps.example/", "top-document"));
  // Read directly.
  EXPECT_FALSE(admits_frame_document(rules, "app://localhost/index.html"));
  EXPECT_FALSE(admits_frame_document(rules, "APP://localhost/index.html"));
  EXPECT_TRUE(admits_frame_document(rules, "https://maps.example/"));
  // Begins with the same letters as the barred scheme, which must be compared whole, up to its
  // colon.
  EXPECT_TRUE(admits_frame_document(rules, "application://x/"));
}

TEST(ContentRuleList, EveryRuleIsOfTheEnginesDialect) {
  DocumentRules rules;
  // Chosen to produce varied filters: subdomains with any port, and an exact host with a fixed
  // port. The next line repeats both for blobs.
  rules.top_level_origins = {{"https", "a.example", Hosts::kSubdomains, Ports::kAny, {}},
                             {"app", "localhost", Hosts::kExactly, Ports::kEffective, 7}};
  rules.top_level_blob_creators = rules.top_level_origins;
  rules.top_level_schemes = {"about"};
  rules.unframeable_schemes = {"app"};
  for (const nlohmann::json& rule : nlohmann::json::parse(content_rule_list(rules))) {
    // Each rule must have a trigger with a url-filter: reading an absent key from a const JSON
    // value is undefined, not a reported failure.
    const std::string filter = rule["trigger"]["url-filter"];
    SCOPED_TRACE(filter);
    // No alternation and no counted repetition; anchors only at the ends.
    EXPECT_EQ(filter.find('|'), std::string::npos);
    // This and the search for "|" cover the raw filter, so even an escaped one would fail; the
    // hosts and schemes above must not contain them.
    EXPECT_EQ(filter.find('{'), std::string::npos);
    std::string outside_classes = filter;
    for (auto at = outside_classes.find("[^"); at != std::string::npos;
         at = outside_classes.find("[^")) {
      // Removes only the caret of a negated class, so "^a[^/]+" becomes "^a[/]+". The text shrinks
      // on each pass, so the loop ends, and a caret left after index 0 is a misplaced anchor.
      outside_classes.erase(at + 1, 1);
    }
    EXPECT_EQ(outside_classes.find('^', 1), std::string::npos);
    const auto dollar = filter.find('$');
    // find gives the first "$", so one in the middle fails even if another ends the filter.
    EXPECT_TRUE(dollar == std::string::npos || dollar == filter.size() - 1);
  }
}

}  // namespace
}  // namespace qv::platform
