/*
 * Follows one page-to-host call through the message transport: the text is parsed into a call, the
 * caller's origin is settled from the engine's address and the origin the body claims, and the
 * answer goes back as JSON under the call's number. A last test checks that the entry script names
 * the chosen transport. The functions are called directly on literals, with no window or engine,
 * and most tests run a table of cases whose name is traced on failure.
 */
#include "platform/web_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/page_scripts.h"

namespace qv::platform {
namespace {

using nlohmann::json;

TEST(WebMessage, ReadsTheEntryPointsCallsAndRefusesEverythingElse) {
  struct Case {
    const char* name;
    std::string message;
    std::optional<std::string> command;  // nothing: not a call
    // Compared for refused calls too: a message without "cmd" but with id 2 must still yield 2, so
    // that the refusal can be matched to its call. An id of 1.5 is no usable number and yields
    // null.
    json id;                             // what the answer carries back
    // Rows that leave this out expect the general refusal; the empty command has a text of its
    // own.
    std::string failure = "the call is not one of the entry point's";
  };
  const Case cases[] = {
      {"a call", R"({"id":7,"cmd":"portal_url","args":"{}","origin":"quorvane://localhost"})",
       "portal_url", 7},
      {"not JSON", "{", std::nullopt, nullptr},
      {"not an object", R"("portal_url")", std::nullopt, nullptr},
      {"an array", R"([1,"portal_url"])", std::nullopt, nullptr},
      {"no number", R"({"cmd":"portal_url","args":"{}","origin":"x"})", std::nullopt, nullptr},
      {"a number that is not an integer",
       R"({"id":1.5,"cmd":"portal_url","args":"{}","origin":"x"})", std::nullopt, nullptr},
      {"no command", R"({"id":2,"args":"{}","origin":"x"})", std::nullopt, 2},
      {"arguments as an object, not text", R"({"id":3,"cmd":"portal_url","args":{},"origin":"x"})",
       std::nullopt, 3},
      {"no origin", R"({"id":4,"cmd":"portal_url","args":"{}"})", std::nullopt, 4},
      {"an empty command", R"({"id":5,"cmd":"","args":"{}","origin":"x"})", std::nullopt, 5,
       "no command named in the request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeded with a value no row expects, so a reader that returns early without setting the id
    // fails the comparison instead of passing on a leftover.
    json id = "stale";
    const Result<WebMessageCall> call = read_web_message(c.message, id);
    EXPECT_EQ(id, c.id);
    if (c.command) {
      ASSERT_TRUE(call) << call.error();
      EXPECT_EQ(call->command, *c.command);
      EXPECT_EQ(call->id, c.id);
      EXPECT_EQ(call->args, "{}");
      EXPECT_EQ(call->claimed_origin, "quorvane://localhost");
    } else {
      ASSERT_FALSE(call);
      EXPECT_EQ(call.error(), c.failure);
    }
  }
}

TEST(WebMessage, CallerIsTheEnginesAddressOnlyEverLoweredByTheFramesOwnReading) {
  struct Case {
    const char* source;
    const char* claimed;
    const char* origin;
  };
  const Case cases[] = {
      {"quorvane://localhost/index.html", "quorvane://localhost", "quorvane://localhost"},
      {"https://portal.example/inbox?x=1#y", "https://portal.example", "https://portal.example"},
      {"https://portal.example:8443/", "https://portal.example:8443",
       "https://portal.example:8443"},
      {"HTTPS://Portal.Example:443/a", "https://portal.example", "https://portal.example"},
      // The body cannot raise a caller: another claimed origin does not replace the address's.
      {"https://other.example/", "https://portal.example", "https://other.example"},
      // A sandboxed frame reads its origin as opaque whatever its address.
      {"https://portal.example/mail/1", "null", "null"},
      {"quorvane://localhost/index.html", "null", "null"},
      // Addresses without a host of their own name no caller.
      {"about:blank", "https://portal.example", "null"},
      {"about:srcdoc", "https://portal.example", "null"},
      {"data:text/html,x", "https://portal.example", "null"},
      {"file:///C:/page.html", "file://", "null"},
      {"not a url", "https://portal.example", "null"},
      {"", "https://portal.example", "null"},
      // A blob's document is its creator's.
      {"blob:https://portal.example/0b1c", "https://portal.example", "https://portal.example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // The result is in normal form: scheme and host in lower case, the default port 443 dropped
    // and 8443 kept, path and query gone. Two rows share a source and differ in the claimed
    // origin, so the expected value tells them apart in a failure.
    EXPECT_EQ(caller_origin(c.source, c.claimed), c.origin);
  }
}

TEST(WebMessage, AnswersCarryTheCallsNumberStatusAndBody) {
  // Compared as parsed JSON, so key order does not matter but an extra key, such as the content
  // type, would fail. The body stays a string even when it holds JSON itself.
  EXPECT_EQ(json::parse(web_message_answer(7, {200, "application/json", R"("https://p/")", {}})),
            (json{{"id", 7}, {"status", 200}, {"body", R"("https://p/")"}}));
  EXPECT_EQ(json::parse(web_message_answer(nullptr, {400, {}, "bad", {}})),
            (json{{"id", nullptr}, {"status", 400}, {"body", "bad"}}));
  // A platform text that is not UTF-8 still makes an answer the page can read.
  EXPECT_EQ(json::parse(web_message_answer(1, {400, {}, "caf\xe9", {}}))["body"],
            "caf\xef\xbf\xbd");
}

TEST(IpcEntryScript, NamesTheTransportTheBackendChose) {
  for (const auto& [transport, name] : {std::pair{IpcTransport::kRelay, "\"relay\""},
                                        std::pair{IpcTransport::kWebView, "\"webview\""},
                                        std::pair{IpcTransport::kRequest, "\"request\""}}) {
    const std::optional<std::string> script = ipc_entry_script(transport);
    ASSERT_TRUE(script);
    EXPECT_NE(script->find(std::string("const TRANSPORT = ") + name + ";"), std::string::npos);
    // No template placeholder may be left unfilled in the script.
    EXPECT_EQ(script->find("{{"), std::string::npos);
  }
}

}  // namespace
}  // namespace qv::platform
