/*
 * Checks which page may call which command, using the permission table built from the shell's own
 * configuration. The lists of command names and granted() state the expected rights independently
 * of that table, and the tests compare the two for each page, window and command they try. Access
 * depends on the command, the window label and the page's URL together, and an admitted call
 * returns the grant entries that matched. The last tests build tables from hand-picked grants to
 * show what is resolved and what is refused.
 */
#include "platform/permissions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "facility_commands.h"
#include "shell/build_config.h"
#include "shell/config.h"

namespace qv::platform {
namespace {

// Expected for both the local content and the portal; a command added to the shell's grants needs
// its place in one of these lists to be covered by the tests below.
constexpr std::array<std::string_view, 6> kBridgeCommands{
    "native_clear_session", "native_notification_permission",         "native_notify",
    "native_open_external", "native_request_notification_permission", "native_set_badge",
};
// Expected for the local content only: the portal must be refused each of these, though it runs in
// the same window.
constexpr std::array<std::string_view, 6> kBuiltinPlatformCommands{
    "app.name",          "app.version",       "window.title",
    "window.inner_size", "window.is_focused", "window.is_minimized",
};
constexpr std::string_view kPortalUrlCommand = "portal_url";

// Taken from the build configuration, so the page addresses below follow the portal host the
// program is built for.
const std::string kHost = build::kPortalHost;
const std::string kPortal = "https://" + kHost;

PermissionTable shell_table() {
  // Uses the shell's real grants rather than a copy, so a change to them that widens or narrows
  // access shows up in these tests.
  auto table = PermissionTable::create(load_shell_config(std::nullopt).capabilities);
  EXPECT_TRUE(table.has_value()) << (table ? "" : table.error());
  return std::move(table.value());
}

Url url(const std::string& text) {
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  // An address that does not parse fails the test but still yields an empty Url, so the remaining
  // cases run.
  return parsed.value_or(Url{});
}

// The source text of each kept entry's context, "local" for the local content origin.
std::vector<std::string> kept_contexts(const std::optional<AdmittedEntries>& admitted) {
  std::vector<std::string> out;
  // A refusal gives an empty list, so comparing with a list that has entries also proves that the
  // call was admitted.
  if (!admitted) return out;
  for (const GrantEntry* entry : *admitted) {
    if (const auto* remote = std::get_if<RemoteContext>(&entry->context)) {
      out.push_back(remote->source);
    } else {
      out.push_back("local");
    }
  }
  return out;
}

// Joins the three expected groups with names that must be refused everywhere, so the tests look
// for rights too many as well as rights missing.
std::vector<std::string> all_commands() {
  std::vector<std::string> out{std::string(kPortalUrlCommand)};
  for (auto c : kBridgeCommands) out.emplace_back(c);
  for (auto c : kBuiltinPlatformCommands) out.emplace_back(c);
  // What the facilities' page scripts call: no page is granted any of it.
  for (std::string& c : testing::facility_page_script_commands()) out.push_back(std::move(c));
  return out;
}

enum class Who { Local, Portal, Nobody };

// Which commands a page of each kind may call.
bool granted(Who who, std::string_view command) {
  // A name in none of the lists, such as a facility's page script command, ends up false for each
  // kind of page.
  const bool bridge = std::ranges::find(kBridgeCommands, command) != kBridgeCommands.end();
  const bool builtin =
      std::ranges::find(kBuiltinPlatformCommands, command) != kBuiltinPlatformCommands.end();
  switch (who) {
    case Who::Local:
      return bridge || builtin || command == kPortalUrlCommand;
    case Who::Portal:
      return bridge;
    case Who::Nobody:
      return false;
  }
  // Not reached for the three enumerators; it gives the function a value on every path.
  return false;
}

struct PageCase {
  std::string page;  // URL or origin as the engine reports it
  Who who;
};

TEST(CheckCommandAccess, AdmitsEachPageExactlyItsCommandsInTheMainWindow) {
  const PermissionTable table = shell_table();
  // The portal is matched by scheme, host and port. ":443" is the default port of https and so
  // changes nothing, while "http" with ":443" is still another scheme. The host appearing in a
  // path, in a query or as the front of a longer name does not count, and neither does a
  // subdomain.
  const PageCase pages[] = {
      {"quorvane://localhost", Who::Local},
      {"quorvane://localhost/index.html", Who::Local},
      {"quorvane://localhost/assets/index-DSMBgKoT.js?x#y", Who::Local},
      {kPortal, Who::Portal},
      {kPortal + "/", Who::Portal},
      {kPortal + "/x/y?z#w", Who::Portal},
      {kPortal + ":443/inbox", Who::Portal},
      {"HTTPS://" + kHost + "/", Who::Portal},
      {"https://user@" + kHost + "/", Who::Portal},  // the pattern leaves credentials open
      {"http://" + kHost, Who::Nobody},
      {"http://" + kHost + ":443/", Who::Nobody},
      {"wss://" + kHost, Who::Nobody},
      {kPortal + ":8443", Who::Nobody},
      {"https://sub." + kHost, Who::Nobody},
      {kPortal + ".evil.example", Who::Nobody},
      {"https://evil.example/" + kHost, Who::Nobody},
      {"https://evil.example/?" + kPortal, Who::Nobody},
      {"https://other.example", Who::Nobody},
      {"https://localhost", Who::Nobody},
      {"http://127.0.0.1:8765", Who::Nobody},
      {"quorvane://localhost:8080", Who::Nobody},
      {"quorvane://other", Who::Nobody},
      {"quorvane:localhost", Who::Nobody},
      {"file:///index.html", Who::Nobody},
      {"data:text/html,hi", Who::Nobody},
  };
  for (const auto& page : pages) {
    const Url page_url = url(page.page);
    for (const std::string& command : all_commands()) {
      const auto admitted = check_command_access(table, command, "main", "main", page_url);
      // Compares in both directions: a missing right fails just as an extra one does.
      EXPECT_EQ(admitted.has_value(), granted(page.who, command))
          << page.page << " calling " << command;
      if (admitted) {
        EXPECT_FALSE(admitted->empty());
      }
    }
  }
}

TEST(CheckCommandAccess, KeepsTheEntriesThatMatched) {
  const PermissionTable table = shell_table();
  // The portal is granted by two patterns, and a page is expected to match both, with or without a
  // path. The lists are compared in order, so the bare origin has to come first.
  const std::vector<std::string> both_patterns{kPortal, kPortal + "/*"};
  for (std::string_view command : kBridgeCommands) {
    // The portal's entries for the same command must be left out here; a local page keeps only the
    // local one.
    EXPECT_EQ(kept_contexts(check_command_access(table, command, "main", "main",
                                                 url("quorvane://localhost"))),
              std::vector<std::string>{"local"})
        << command;
    for (const std::string& page : {kPortal, kPortal + "/", kPortal + "/a/b?c#d"}) {
      EXPECT_EQ(kept_contexts(check_command_access(table, command, "main", "main", url(page))),
                both_patterns)
          << command << " from " << page;
    }
  }
  EXPECT_EQ(kept_contexts(check_command_access(table, "portal_url", "main", "main",
                                               url("quorvane://localhost"))),
            std::vector<std::string>{"local"});
}

TEST(CheckCommandAccess, AdmitsOnlyTheWindowLabelledMain) {
  const PermissionTable table = shell_table();
  // Only the window's label decides, and it is compared whole and by case: "main2" and "Main" are
  // refused. A "*" sent as the label is a plain name, not a wildcard.
  const struct {
    const char* window;
    const char* webview;
    bool admitted;
  } cases[] = {
      {"main", "main", true},
      {"main", "popup-1", true},  // the web view's own label plays no
                                  // part
      {"main", "", true},
      {"popup-1", "main", false},
      {"other", "other", false},
      {"main2", "main", false},
      {"Main", "main", false},
      {"", "main", false},
      {"*", "main", false},
  };
  const std::pair<std::string, Who> pages[] = {{"quorvane://localhost", Who::Local},
                                               {kPortal + "/", Who::Portal}};
  for (const auto& [page, who] : pages) {
    for (const std::string& command : all_commands()) {
      // Commands the page may not call are refused in any window, so they would say nothing about
      // the label.
      if (!granted(who, command)) continue;
      for (const auto& c : cases) {
        EXPECT_EQ(check_command_access(table, command, c.window, c.webview, url(page)).has_value(),
                  c.admitted)
            << page << " calling " << command << " in window " << c.window << " webview "
            << c.webview;
      }
    }
  }
}

TEST(CheckCommandAccess, RefusesNamesWithoutARow) {
  const PermissionTable table = shell_table();
  // Names must match a row exactly, down to case, hyphens and a trailing space.
  // "allow-native-notify" is the name of a permission, not of a command, and so is refused too.
  for (const char* command : {"", "nope", "PORTAL_URL", "portal-url", "native_notify ",
                              "allow-native-notify", "core:default", "plugin:opener|open_url"}) {
    EXPECT_FALSE(check_command_access(table, command, "main", "main", url("quorvane://localhost"))
                     .has_value())
        << command;
  }
}

TEST(AclRefusalText, NamesTheCommand) {
  EXPECT_EQ(acl_refusal_text("portal_url"), "Command portal_url not allowed by ACL");
  EXPECT_EQ(acl_refusal_text("window.title"), "Command window.title not allowed by ACL");
}

TEST(PermissionTable, ResolvesOnlyTheGivenGrants) {
  const std::vector<Capability> grants = load_shell_config(std::nullopt).capabilities;
  // The test depends on the number and order of the grants, because first(1) below picks by
  // position.
  ASSERT_EQ(grants.size(), 2u);
  ASSERT_EQ(grants.front().name, "shell-local");
  auto table = PermissionTable::create(std::span(grants).first(1));
  ASSERT_TRUE(table.has_value());
  const Url local = url("quorvane://localhost");
  EXPECT_TRUE(check_command_access(*table, "portal_url", "main", "main", local));
  // With both grants a local page may call native_notify, so that right comes from the second
  // grant and must be missing when only the first is given.
  EXPECT_FALSE(check_command_access(*table, "native_notify", "main", "main", local));
}

TEST(PermissionTable, RefusesWhatItCannotResolve) {
  // Each of these three has one fault: a permission without the "allow-" form, one with no command
  // after it, and a URL pattern whose bracket is not closed. Creating the table must fail rather
  // than skip the grant.
  const Capability unknown_permission{"g", true, {}, {"main"}, {}, {"everything"}};
  const Capability empty_command{"g", true, {}, {"main"}, {}, {"allow-"}};
  const Capability bad_pattern{"g", false, {"https://[::"}, {"main"}, {}, {"allow-portal-url"}};
  for (const Capability& grant : {unknown_permission, empty_command, bad_pattern}) {
    EXPECT_FALSE(PermissionTable::create(std::span(&grant, 1)).has_value()) << grant.name;
  }
  // The permission is written with hyphens but the command with underscores:
  // "allow-native-set-badge" grants native_set_badge.
  const Capability kebab{"g", true, {}, {"main"}, {}, {"allow-native-set-badge"}};
  auto table = PermissionTable::create(std::span(&kebab, 1));
  ASSERT_TRUE(table.has_value());
  const Url local = url("quorvane://localhost");
  EXPECT_TRUE(check_command_access(*table, "native_set_badge", "main", "main", local));
  // The translation goes one way only: neither the hyphenated name nor the permission itself can
  // be called, and no other command comes along with it.
  for (const char* other : {"native-set-badge", "allow-native-set-badge", "native_notify"}) {
    EXPECT_FALSE(check_command_access(*table, other, "main", "main", local)) << other;
  }
}

}  // namespace
}  // namespace qv::platform
