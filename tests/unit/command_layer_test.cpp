/*
 * Sends made-up page calls through the command layer and checks the status, body and headers of
 * its answers. The fixture's send turns a Call into a request, the layer checks it against the
 * shell's permission table, and an admitted command is either answered by the layer itself or
 * passed to dispatch, which stands in for the shell's handlers. dispatch records the names it gets
 * and the body reader counts its calls, so a test can tell how far a refused call came.
 */
#include "platform/command_layer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "facility_commands.h"
#include "fake_platform.h"
#include "shell/build_config.h"

namespace qv::platform {
namespace {

using ::testing::Contains;
using ::testing::Pair;

const std::string kPortalOrigin = std::string("https://") + build::kPortalHost;

// Tests fill this by position, so a new field belongs at the end with a default value.
struct Call {
  std::string command;
  std::optional<std::string> origin;
  std::string window = "main";
  std::optional<std::string> body = "{}";  // nothing: the body cannot be read
  std::string method = "POST";
  // What the calling web view shows at top level; by default a page of the calling origin.
  std::optional<std::string> shown = std::nullopt;
};

class CommandLayerTest : public ::testing::Test {
 protected:
  // The handler captures this before dispatched is constructed, so it must not run until
  // construction is over. main is the one window added; calls from popup-1 just carry another
  // label.
  CommandLayerTest()
      : layer_(make_table(), [this](const CommandCall& call) { return dispatch(call); }) {
    app_.add_window("main", "Main title");
  }

  static PermissionTable make_table() {
    // Takes the grants from the shell's own configuration, so a capability changed there can
    // change the statuses expected here. create must succeed for the dereference to be valid.
    return *PermissionTable::create(load_shell_config(std::nullopt).capabilities);
  }

  // Knows the shell's command names; answers with what it was given so tests can see it.
  std::optional<CommandResult> dispatch(const CommandCall& call) {
    // Noted before the answer is chosen, so a command counts as dispatched even when no handler
    // knows it.
    dispatched.emplace_back(call.name);
    // The answers cover three outcomes: nothing becomes 404, a failure 400 and a value 200 with
    // the value as JSON.
    if (call.name == "native_notify") return std::nullopt;
    if (call.name == "native_open_external") return fail("Некорректная ссылка");
    if (call.name == "native_set_badge") return CommandResult(call.args);
    return CommandResult(nlohmann::json("answer of " + std::string(call.name)));
  }

  IpcResponse send(const Call& call) {
    const std::string uri = "quorvane-ipc://localhost/" + call.command;
    IpcRequest request;
    request.method = call.method;
    request.uri = uri;
    if (call.origin) request.origin = *call.origin;
    // The layer has to call this to get the body, so body_reads shows whether and how often it
    // did.
    request.read_body = [this, body = call.body] {
      ++body_reads;
      return body;
    };
    request.window_label = call.window;
    request.webview_label = call.window;
    // Without a given page the web view shows /index.html of the calling origin. An explicitly
    // empty text leaves top_level_url unset, the state of a web view that shows nothing yet.
    const std::string shown = call.shown.value_or(call.origin.value_or("") + "/index.html");
    if (!shown.empty()) request.top_level_url = shown;
    return layer_.handle(request, app_);
  }

  testing::FakeApplication app_;
  CommandLayer layer_;
  std::vector<std::string> dispatched;
  int body_reads = 0;
};

TEST_F(CommandLayerTest, AdmitsOrRefusesByOriginAndWindow) {
  struct Case {
    Call call;
    int status;
    std::string body;
  };
  // Origin and window both count: portal_url passes from the local origin in main, but neither
  // from the portal nor from popup-1. An unknown command gets the same 403 as one that exists but
  // is not granted.
  const std::vector<Case> cases = {
      {{"portal_url", "quorvane://localhost"}, 200, R"("answer of portal_url")"},
      {{"native_notification_permission", kPortalOrigin},
       200,
       R"("answer of native_notification_permission")"},
      {{"native_notification_permission", "quorvane://localhost"},
       200,
       R"("answer of native_notification_permission")"},
      {{"portal_url", kPortalOrigin}, 403, "Command portal_url not allowed by ACL"},
      {{"native_set_badge", "http://" + std::string(build::kPortalHost)},
       403,
       "Command native_set_badge not allowed by ACL"},
      {{"native_set_badge", "https://example.com"},
       403,
       "Command native_set_badge not allowed by ACL"},
      {{"native_set_badge", std::nullopt}, 403, "Command native_set_badge not allowed by ACL"},
      {{"native_set_badge", "null"}, 403, "Command native_set_badge not allowed by ACL"},
      {{"portal_url", "quorvane://localhost", "popup-1"},
       403,
       "Command portal_url not allowed by ACL"},
      {{"no_such_command", "quorvane://localhost"},
       403,
       "Command no_such_command not allowed by ACL"},
      {{"window.title", "quorvane://localhost"}, 200, R"("Main title")"},
      {{"window.title", kPortalOrigin}, 403, "Command window.title not allowed by ACL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call.command + " from " + c.call.origin.value_or("(no origin)") + " in " +
                 c.call.window);
    const IpcResponse response = send(c.call);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
  }
}

TEST_F(CommandLayerTest, BuiltInPageInAFrameOfAnotherDocumentGetsNoLocalRights) {
  const std::string local = "quorvane://localhost";
  struct Case {
    std::optional<std::string> shown;
    int status;
  };
  // The calling origin is the local one in each case; the call passes only when the page at top
  // level has that very origin. Another port, another host and a blob URL wrapping the local
  // address do not count as it.
  const std::vector<Case> cases = {
      {"quorvane://localhost/index.html", 200},
      {"quorvane://localhost", 200},
      {"https://" + std::string(build::kPortalHost) + "/", 403},
      {"https://evil.example/", 403},
      {"quorvane://localhost:1/index.html", 403},  // another origin of the local scheme
      {"quorvane://other/index.html", 403},
      {"blob:quorvane://localhost/1", 403},
      {"about:blank", 403},
      {"not a url", 403},
      {"", 403},  // the web view shows nothing yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.value_or("(nothing)"));
    Call call{"portal_url", local};
    call.shown = c.shown;
    EXPECT_EQ(send(call).status, c.status);
  }
  // Two of the ten cases are admitted, so exactly two calls may have reached the handler.
  EXPECT_EQ(dispatched.size(), 2u);
  // Remote callers are judged by their origin alone, as before.
  Call portal{"native_notification_permission", kPortalOrigin};
  portal.shown = "https://oauth.yandex.ru/";
  EXPECT_EQ(send(portal).status, 200);
}

TEST_F(CommandLayerTest, RefusedCallsReachNoHandler) {
  send({"portal_url", kPortalOrigin});
  send({"native_set_badge", "https://example.com"});
  send({"window.title", kPortalOrigin});
  EXPECT_TRUE(dispatched.empty());
}

// The facilities' page scripts call commands that nothing grants: the page gets the refusal
// (which the scripts swallow) and no handler runs.
TEST_F(CommandLayerTest, NoPageMayCallAFacilityCommand) {
  const std::vector<std::string> commands = testing::facility_page_script_commands();
  // An empty list would let the loop pass without checking anything.
  ASSERT_FALSE(commands.empty());
  for (const std::string& command : commands) {
    for (const std::string& origin : {std::string("quorvane://localhost"), kPortalOrigin}) {
      const IpcResponse response = send({command, origin});
      EXPECT_EQ(response.status, 403) << command;
      EXPECT_EQ(response.body, "Command " + command + " not allowed by ACL");
    }
  }
  EXPECT_TRUE(dispatched.empty());
}

TEST_F(CommandLayerTest, AnswersCarryTheirOutcome) {
  const IpcResponse value = send({"native_set_badge", kPortalOrigin, "main", R"({"count":5})"});
  EXPECT_EQ(value.status, 200);
  EXPECT_EQ(value.content_type, "application/json");
  EXPECT_EQ(value.body, R"({"count":5})");

  const IpcResponse failure = send({"native_open_external", kPortalOrigin});
  EXPECT_EQ(failure.status, 400);
  EXPECT_EQ(failure.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(failure.body, "Некорректная ссылка");

  // The portal may call this command, so the permission check passes; the 404 comes from dispatch
  // returning nothing.
  const IpcResponse unknown = send({"native_notify", kPortalOrigin});
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, "command native_notify not found");
}

TEST_F(CommandLayerTest, ReadsTheBodyAsTheArguments) {
  // An empty body counts as no arguments and becomes an empty object, which dispatch echoes.
  EXPECT_EQ(send({"native_set_badge", kPortalOrigin, "main", ""}).body, "{}");
  const IpcResponse broken = send({"native_set_badge", kPortalOrigin, "main", R"({"count":)"});
  EXPECT_EQ(broken.status, 400);
  EXPECT_EQ(broken.body, "invalid args for command `native_set_badge`: the body is not JSON");
}

TEST_F(CommandLayerTest, ReadsTheBodyOnlyOfAnAdmittedCall) {
  struct Case {
    const char* what;
    Call call;
    int status;
    int reads;
  };
  // A refused call with an unreadable body must give 403, not 400: that shows the permission check
  // coming before the read. The admitted call with such a body is read once and then fails with
  // 400.
  const std::vector<Case> cases = {
      {"command not granted to the origin", {"portal_url", kPortalOrigin}, 403, 0},
      {"origin of another site", {"native_set_badge", "https://example.com"}, 403, 0},
      {"no origin", {"native_set_badge", std::nullopt}, 403, 0},
      {"window without the grant", {"portal_url", "quorvane://localhost", "popup-1"}, 403, 0},
      {"unknown command", {"no_such_command", kPortalOrigin}, 403, 0},
      {"refused, body unreadable", {"portal_url", kPortalOrigin, "main", std::nullopt}, 403, 0},
      {"preflight", {"native_set_badge", kPortalOrigin, "main", "{}", "OPTIONS"}, 204, 0},
      {"other method", {"portal_url", "quorvane://localhost", "main", "{}", "GET"}, 405, 0},
      {"admitted", {"native_set_badge", kPortalOrigin, "main", R"({"count":1})"}, 200, 1},
      {"admitted, body unreadable",
       {"native_set_badge", kPortalOrigin, "main", std::nullopt},
       400,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset for each case, unlike dispatched, which gathers over the loop and so must end with the
    // single admitted call whose body could be read.
    body_reads = 0;
    EXPECT_EQ(send(c.call).status, c.status);
    EXPECT_EQ(body_reads, c.reads);
  }
  // An unreadable body reaches no handler either.
  EXPECT_THAT(dispatched, ::testing::ElementsAre("native_set_badge"));
}

TEST_F(CommandLayerTest, DecodesThePercentEncodedCommandName) {
  // %5F is an underscore. The name must be decoded before the permission check, since the grant is
  // found under the plain name.
  const IpcResponse response = send({"native%5Fnotification%5Fpermission", kPortalOrigin});
  EXPECT_EQ(response.status, 200);
  EXPECT_THAT(dispatched, ::testing::ElementsAre("native_notification_permission"));
}

TEST_F(CommandLayerTest, EveryAnswerLetsTheCallingOriginReadIt) {
  // A browser keeps a cross-origin answer from the calling script unless this header admits its
  // origin, so refusals, bad arguments, a wrong method and the preflight need it too.
  for (const Call& call :
       {Call{"portal_url", "quorvane://localhost"}, Call{"portal_url", kPortalOrigin},
        Call{"native_set_badge", kPortalOrigin, "main", "{"},
        Call{"portal_url", kPortalOrigin, "main", "", "GET"},
        Call{"portal_url", kPortalOrigin, "main", "", "OPTIONS"}}) {
    EXPECT_THAT(send(call).headers, Contains(Pair("Access-Control-Allow-Origin", *call.origin)))
        << call.command << " " << call.method;
  }
  for (const auto& [name, value] : send({"portal_url", std::nullopt}).headers) {
    EXPECT_NE(name, "Access-Control-Allow-Origin");
  }
}

TEST_F(CommandLayerTest, AnswersPreflightAndRefusesOtherMethods) {
  // A browser asks with OPTIONS before a cross-origin POST with a JSON content type; the answer
  // has to allow both.
  const IpcResponse preflight = send({"native_set_badge", kPortalOrigin, "main", "", "OPTIONS"});
  EXPECT_EQ(preflight.status, 204);
  EXPECT_THAT(preflight.headers, Contains(Pair("Access-Control-Allow-Methods", "POST")));
  EXPECT_THAT(preflight.headers, Contains(Pair("Access-Control-Allow-Headers", "Content-Type")));

  // portal_url is granted to this origin and window, so the method alone causes the 405.
  const IpcResponse get = send({"portal_url", "quorvane://localhost", "main", "", "GET"});
  EXPECT_EQ(get.status, 405);
  EXPECT_TRUE(dispatched.empty());
}

TEST_F(CommandLayerTest, BuiltinCommandsAnswerForTheCallingWindow) {
  testing::FakeWindow& main = *app_.find_window("main");
  main.focused = true;
  main.minimized = true;
  const std::string local = "quorvane://localhost";
  EXPECT_EQ(send({"app.name", local}).body, R"("Кворвейн")");
  EXPECT_EQ(send({"app.version", local}).body, R"("0.1.9")");
  // Keys come out in alphabetical order because nlohmann::json sorts an object's members, so
  // height stands before width.
  EXPECT_EQ(send({"window.inner_size", local}).body, R"({"height":600,"width":800})");
  EXPECT_EQ(send({"window.is_focused", local}).body, "true");
  EXPECT_EQ(send({"window.is_minimized", local}).body, "true");
  EXPECT_TRUE(dispatched.empty());
}

}  // namespace
}  // namespace qv::platform
