/*
 * Runs the main window's set-up against a fake platform and plays the browser engine's part.
 * create_main_window leaves its hooks in the fake window's web view description; the tests call
 * those hooks directly and then read what the fake opener, scripts, loads and title recorded.
 * Navigation and new-window hooks answer with a verdict and, where something is to follow, an
 * action that the caller has to run itself, so a test that leaves out the action sees no effect.
 * The profile directory tests need no window and use a fake system alone.
 */
#include "shell/main_window.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_platform.h"
#include "shell/build_config.h"
#include "shell/navigation/navigation_policy.h"
#include "shell/navigation/external_opener.h"

namespace qv {
namespace {

PortalUrl portal() {
  Url url = *Url::parse("https://portal.example.com/app/");
  // Copied out before the return statement: the braces are evaluated left to right, so url has
  // already been moved from when the second member is built.
  std::string text = url.href();
  return {std::move(url), std::move(text)};
}

// googletest builds a new fixture for each test, so opened addresses and the used-up part of the
// burst do not carry over from one test to the next.
class MainWindowTest : public ::testing::Test {
 protected:
  testing::FakeWindow& create() {
    Result<platform::Window*> window =
        create_main_window(app_, opener_, "/profile", portal(), portal(), portal());
    // EXPECT rather than ASSERT, because a fatal assertion returns nothing and cannot stand in a
    // function that returns a reference.
    EXPECT_TRUE(window) << (window ? "" : window.error());
    return *app_.find_window("main");
  }
  // Gives back the hook's answer without running after_cancel, so a test can look at the state
  // between the decision and its effect.
  platform::NavigationResponse navigate(testing::FakeWindow& window, std::string_view url) {
    return window.web_view_description.navigation_hook(*Url::parse(url));
  }
  // The initiator is the page that asks for the window, by default one of the portal's own.
  // kPortalPage may be declared further down, as default arguments are looked up in the complete
  // class.
  platform::NewWindowResponse open_window(testing::FakeWindow& window, std::string_view url,
                                          std::string_view initiator = kPortalPage) {
    return window.web_view_description.new_window_hook(*Url::parse(url), Url::parse(initiator));
  }

  static constexpr std::string_view kPortalPage = "https://portal.example.com/app/inbox";

  testing::FakeApplication app_;
  // The clock stands still: only the burst of opens goes through.
  ExternalOpener opener_{[] { return std::chrono::steady_clock::time_point{}; }};
};

TEST(ProfileDirectory, IsCreatedInsideTheApplicationDataDirectory) {
  testing::FakeSystem system;
  system.data_directory = std::filesystem::path("/data") / build::kIdentifier;
  const Result<std::filesystem::path> profile = prepare_profile_directory(system);
  ASSERT_TRUE(profile);
  const std::filesystem::path expected =
      std::filesystem::path("/data") / build::kIdentifier / "webview-profile";
  EXPECT_EQ(*profile, expected);
  // Comparing the whole vector requires exactly one creation request, and that for the full path.
  EXPECT_EQ(system.created_directories, std::vector<std::filesystem::path>{expected});
}

TEST(ProfileDirectory, FailuresEndTheStep) {
  testing::FakeSystem system;
  system.create_directory_error = "cannot create directory /data: Permission denied";
  EXPECT_EQ(prepare_profile_directory(system).error(),
            "cannot create directory /data: Permission denied");
  // The creation error from above is still set, so getting this one instead shows that the data
  // directory is asked for before anything is created.
  system.data_directory_error = "the user's data directory is unknown";
  EXPECT_EQ(prepare_profile_directory(system).error(), "the user's data directory is unknown");
  EXPECT_TRUE(system.created_directories.empty());
}

TEST_F(MainWindowTest, WindowAndWebViewAreDescribedForTheLoaderPage) {
  const testing::FakeWindow& window = create();
  EXPECT_EQ(window.description.label, "main");
  EXPECT_EQ(window.description.title, "Кворвейн (0.1.9)");
  EXPECT_EQ(window.description.inner_size, (platform::Size{1280, 800}));
  EXPECT_EQ(window.description.min_inner_size, (platform::Size{1024, 640}));
  EXPECT_EQ(window.web_view_description.start_url, "quorvane://localhost/index.html");
  EXPECT_EQ(window.web_view_description.data_directory, std::filesystem::path("/profile"));
  ASSERT_EQ(window.web_view_description.top_level_document_scripts.size(), 1u);
  EXPECT_NE(window.web_view_description.top_level_document_scripts[0].find("__QUORVANE_NATIVE__"),
            std::string::npos);
  // Built from the same portal address the window was created with; rules made for another origin
  // would not compare equal.
  EXPECT_EQ(window.web_view_description.document_rules, main_window_document_rules(portal().url));
}

TEST_F(MainWindowTest, ThePortalsHostNameIsLookedUpAheadAndAnAddressIsNot) {
  // Only names need resolving. The port is left out, the Cyrillic name is expected in its
  // lower-case ASCII form, and IPv4 and bracketed IPv6 hosts give an empty list.
  const std::pair<std::string_view, std::vector<std::string>> cases[] = {
      {"https://portal.example.com/app/", {"portal.example.com"}},
      {"https://ПОРТАЛ.рф:8443/", {"xn--80awhdgm.xn--p1ai"}},
      {"https://127.0.0.1/", {}},
      {"https://[::1]:8443/", {}},
  };
  for (const auto& [text, expected] : cases) {
    // A new application for each case, so that looking up "main" finds this case's window and not
    // an earlier one.
    testing::FakeApplication app;
    const PortalUrl at{*Url::parse(text), std::string(text)};
    ASSERT_TRUE(create_main_window(app, opener_, "/profile", at, at, at)) << text;
    EXPECT_EQ(app.find_window("main")->web_view_description.hosts_to_look_up, expected) << text;
  }
}

TEST_F(MainWindowTest, CreationFailuresAreReturned) {
  app_.windows().create_window_error = "the browser engine is missing";
  EXPECT_EQ(create_main_window(app_, opener_, "/profile", portal(), portal(), portal()).error(),
            "the browser engine is missing");
}

TEST_F(MainWindowTest, NavigationHookCarriesTheDecisionOut) {
  testing::FakeWindow& window = create();
  struct Case {
    std::string url;
    platform::NavigationVerdict verdict;
    std::vector<std::string> opened;
  };
  // The first address lies outside /app/ and still proceeds: the origin counts, not the path. Of
  // the cancelled ones, web and mail addresses go to the system's opener, while a file address
  // goes nowhere.
  const std::vector<Case> cases = {
      {"https://portal.example.com/other", platform::NavigationVerdict::kProceed, {}},
      {"quorvane://localhost/index.html", platform::NavigationVerdict::kProceed, {}},
      {"about:blank", platform::NavigationVerdict::kProceed, {}},
      {"https://elsewhere.example/x",
       platform::NavigationVerdict::kCancel,
       {"https://elsewhere.example/x"}},
      {"mailto:a@example.com", platform::NavigationVerdict::kCancel, {"mailto:a@example.com"}},
      {"file:///etc/passwd", platform::NavigationVerdict::kCancel, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // app_ serves all the cases, so an address opened by the previous case would otherwise be
    // counted again here.
    app_.opener.opened.clear();
    const platform::NavigationResponse response = navigate(window, c.url);
    EXPECT_EQ(response.verdict, c.verdict);
    // Deciding has no effect of its own; only carrying the cancel out does.
    EXPECT_TRUE(app_.opener.opened.empty());
    // The action can be unset, as for addresses that proceed, hence the check before the call.
    if (response.after_cancel) response.after_cancel();
    EXPECT_EQ(app_.opener.opened, c.opened);
  }
}

TEST_F(MainWindowTest, NewWindowHookKeepsThePortalInTheMainWindow) {
  testing::FakeWindow& window = create();
  // Puts the main window on a portal page first, the state in which a portal link asks for a new
  // window.
  window.show_url("https://portal.example.com/app/inbox");
  const platform::NewWindowResponse same_origin =
      open_window(window, "https://portal.example.com/chat?id=1#last");
  EXPECT_EQ(same_origin.verdict, platform::NewWindowVerdict::kDeny);
  ASSERT_TRUE(same_origin.after_deny);
  same_origin.after_deny();
  ASSERT_EQ(window.scripts().size(), 1u);
  // The raw string includes the quotes, so the script has to hold path, query and fragment as one
  // whole literal, without the origin.
  EXPECT_NE(window.scripts()[0].find(R"("/chat?id=1#last")"), std::string::npos);
  // The move is made by the script inside the page; a load recorded here would mean the page had
  // been replaced instead.
  EXPECT_TRUE(window.loads().empty());

  // For an address outside the portal the initiator makes no difference: another site's page also
  // gets it opened externally.
  const platform::NewWindowResponse external =
      open_window(window, "https://elsewhere.example/", "https://other.test/");
  EXPECT_EQ(external.verdict, platform::NewWindowVerdict::kDeny);
  ASSERT_TRUE(external.after_deny);
  external.after_deny();
  EXPECT_EQ(app_.opener.opened, std::vector<std::string>{"https://elsewhere.example/"});

  EXPECT_EQ(open_window(window, "about:blank").verdict, platform::NewWindowVerdict::kDeny);
}

// The target is a portal address but the asking page is not the portal's. If the window followed,
// any embedded frame could steer the user's signed-in page to an address of its choice.
TEST_F(MainWindowTest, NewWindowHookMovesNothingForAThirdPartysFrame) {
  testing::FakeWindow& window = create();
  const platform::NewWindowResponse response =
      open_window(window, "https://portal.example.com/settings?revoke=all", "https://other.test/");
  EXPECT_EQ(response.verdict, platform::NewWindowVerdict::kDeny);
  // Either form of doing nothing passes, no action at all or one without effect; the two checks
  // below decide.
  if (response.after_deny) response.after_deny();
  EXPECT_TRUE(window.scripts().empty());
  EXPECT_TRUE(app_.opener.opened.empty());
}

TEST_F(MainWindowTest, NavigationsAndNewWindowsShareTheWindowsLimitAndCutMailLinks) {
  testing::FakeWindow& window = create();
  // Each hook alone asks two times more than the burst allows, so a separate limit for each would
  // show up as a longer list.
  for (int i = 0; i < EXTERNAL_OPEN_BURST + 2; ++i) {
    const platform::NavigationResponse navigation =
        navigate(window, "mailto:a@example.com?attach=/etc/passwd&body=" + std::to_string(i));
    // Called unguarded in every round, so the action has to be present past the limit too; the
    // limit takes hold when the action runs.
    navigation.after_cancel();
    const platform::NewWindowResponse new_window =
        open_window(window, "https://elsewhere.example/" + std::to_string(i));
    new_window.after_deny();
  }
  // Requests alternate between mail and web, so five opens end with the third mail link, body=2.
  // Each mail link has lost its attach field, which could name a local file, and kept its body.
  EXPECT_EQ(app_.opener.opened,
            (std::vector<std::string>{"mailto:a@example.com?body=0", "https://elsewhere.example/0",
                                      "mailto:a@example.com?body=1", "https://elsewhere.example/1",
                                      "mailto:a@example.com?body=2"}));
}

TEST_F(MainWindowTest, DownloadHookSavesOnlyThePortalsFilesUnderSafeNames) {
  testing::FakeWindow& window = create();
  const auto download = [&](std::string_view url, std::optional<std::string_view> initiator) {
    return window.web_view_description.download_hook(
        *Url::parse(url), initiator ? Url::parse(*initiator) : std::nullopt);
  };
  const platform::DownloadResponse portal_file =
      download("https://portal.example.com/api/export", kPortalPage);
  ASSERT_EQ(portal_file.verdict, platform::DownloadVerdict::kSave);
  // The suggested name loses its directory part, so it cannot climb out of the download directory,
  // and gains ".txt", so the desktop does not treat it as a launcher.
  EXPECT_EQ(portal_file.file_name("../report.pdf.desktop"), "report.pdf.desktop.txt");
  // Both ends have to be the portal: here its file is asked for by another site, and below another
  // site's file is asked for by the portal.
  EXPECT_EQ(download("https://portal.example.com/api/export", "https://other.test/").verdict,
            platform::DownloadVerdict::kCancel);
  EXPECT_EQ(download("https://other.test/x.desktop", kPortalPage).verdict,
            platform::DownloadVerdict::kCancel);
}

TEST_F(MainWindowTest, ExternalOpenFailureIsLoggedAndTheNavigationStillCancelled) {
  testing::FakeWindow& window = create();
  app_.opener.error = "no handler";
  const platform::NavigationResponse response = navigate(window, "https://elsewhere.example/");
  // The verdict is settled before the opener is tried, so a failing opener cannot let the page
  // through.
  EXPECT_EQ(response.verdict, platform::NavigationVerdict::kCancel);
  ::testing::internal::CaptureStderr();
  // Captured around this call alone, and compared as a whole: one line and nothing else.
  response.after_cancel();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quorvane-native: failed to open external URL: no handler\n");
}

TEST_F(MainWindowTest, FinishedPortalLoadsPutTheShellTitleBack) {
  testing::FakeWindow& window = create();
  const auto load = [&](std::string_view url, platform::PageLoadEvent event) {
    window.web_view_description.page_load_hook(window, *Url::parse(url), event);
  };
  // Stands for a title set by the page. It has to survive a portal load that merely starts and a
  // finished load from another site.
  ASSERT_TRUE(window.set_title("Page title"));
  load("https://portal.example.com/inbox", platform::PageLoadEvent::kStarted);
  EXPECT_EQ(window.title(), "Page title");
  load("https://www.youtube.com/watch", platform::PageLoadEvent::kFinished);
  EXPECT_EQ(window.title(), "Page title");
  load("https://portal.example.com/inbox", platform::PageLoadEvent::kFinished);
  EXPECT_EQ(window.title(), "Кворвейн (0.1.9)");
}

// The window's own engine events, as a backend reports them: a failed page process, the page
// brought back through the web view, then the page-stopped page and its button.
TEST_F(MainWindowTest, AFailedPageProcessBringsThePageBackOnceThenThePageStoppedPage) {
  testing::FakeWindow& window = create();
  // Reports one killed page process and returns what that failure alone wrote to stderr.
  const auto fail = [&] {
    ::testing::internal::CaptureStderr();
    window.web_view_description.web_process_failure_hook(window,
                                                         platform::WebProcessFailure::kKilled);
    return ::testing::internal::GetCapturedStderr();
  };
  const auto load = [&](std::string_view url, platform::PageLoadEvent event) {
    window.web_view_description.page_load_hook(window, *Url::parse(url), event);
  };
  // Sets the address that the recovery is expected to load again.
  window.show_url(std::string(kPortalPage));
  EXPECT_EQ(fail(), "quorvane-native: the page's web process was killed; loading the page again\n");
  EXPECT_EQ(window.loads(), std::vector<std::string>{std::string(kPortalPage)});
  // The engine reports the reload as finished before the next failure, so the page did come back
  // and the failure counts as a repeat.
  load(kPortalPage, platform::PageLoadEvent::kStarted);
  load(kPortalPage, platform::PageLoadEvent::kFinished);

  EXPECT_EQ(fail(),
            "quorvane-native: the page's web process was killed again soon after the page came "
            "back; showing the page-stopped page\n");
  EXPECT_EQ(window.loads().back(), "quorvane://localhost/page-stopped.html");
  load("quorvane://localhost/page-stopped.html", platform::PageLoadEvent::kStarted);
  load("quorvane://localhost/page-stopped.html", platform::PageLoadEvent::kFinished);

  // The button's request arrives as an ordinary page load; submitting an empty form leaves the
  // bare "?". The answer is to load the portal page that failed, not the page-stopped page.
  load("quorvane://localhost/page-stopped/retry?", platform::PageLoadEvent::kStarted);
  EXPECT_EQ(window.loads().back(), kPortalPage);
  // The reload, the page-stopped page and the retry; reported page loads add none of their own.
  EXPECT_EQ(window.loads().size(), 3u);
}

}  // namespace
}  // namespace qv
