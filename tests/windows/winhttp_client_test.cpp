// The WinHTTP client against real HTTPS servers on loopback (tests/windows/https_peer.py, started
// by ctest on the host), with the test's own authority trusted in the Wine prefix's Root store.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <wincrypt.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win32/http_client.h"

namespace {

using qv::platform::HttpRequest;
using qv::platform::win32::WinHttpClient;

// Binary mode keeps the bytes as they are on disk, line ends included. A file that cannot be
// opened gives an empty string and no error, so a missing peer.json shows up only when the JSON
// parser throws on the empty text.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string body_text(const qv::platform::HttpResponse& response) {
  return std::string(response.body.begin(), response.body.end());
}

// The peer's folder and ports, and the authority added to the current user's Root store for the
// test program's run (removed again at its end).
class Peer : public ::testing::Environment {
 public:
  // The steps build on each other: folder, ports, certificate text, DER bytes, certificate
  // context, store. A failed ASSERT leaves the function at once; if that happens before the
  // context exists, authority_ stays null and TearDown has nothing to undo.
  void SetUp() override {
    const char* folder = std::getenv("QV_TEST_HTTPS_PEER");
    ASSERT_NE(folder, nullptr) << "QV_TEST_HTTPS_PEER is not set (ctest's https_peer fixture)";
    folder_ = folder;
    ports_ = nlohmann::json::parse(read_text(folder_ / "peer.json"));
    const std::string pem = read_text(folder_ / "ca.pem");
    DWORD size = 0;
    // Asked with a null buffer, the call only reports how many bytes the decoded certificate
    // takes. The second call decodes into a buffer of that size.
    ASSERT_TRUE(CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                                     CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr));
    std::string der(size, '\0');
    ASSERT_TRUE(CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                                     CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                                     &size, nullptr, nullptr));
    // The context keeps its own copy of the encoded bytes, so `der` may go when this function
    // returns.
    authority_ = CertCreateCertificateContext(X509_ASN_ENCODING,
                                              reinterpret_cast<const BYTE*>(der.data()), size);
    ASSERT_NE(authority_, nullptr) << GetLastError();
    // Wine writes a system store to the registry, where WinHTTP's chain engine reads it, only when
    // the store is closed.
    const HCERTSTORE root = open_root();
    ASSERT_NE(root, nullptr) << GetLastError();
    // Replacing lets the add succeed even when the same certificate is still in the store, for
    // instance after a run that ended before TearDown.
    const BOOL added = CertAddCertificateContextToStore(root, authority_,
                                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    // Taken before the store is closed, since that call may overwrite the thread's last error. The
    // check itself waits until after the close, so a failed add does not leave the store open.
    const DWORD error = GetLastError();
    CertCloseStore(root, 0);
    ASSERT_TRUE(added) << error;
  }

  // Googletest calls this even when SetUp failed, hence the null check.
  void TearDown() override {
    if (authority_ == nullptr) return;
    if (const HCERTSTORE root = open_root()) {
      // Matches only the very certificate that SetUp added, so other authorities in the store
      // stay. The context found belongs to the store and is separate from authority_, which is
      // freed on its own below.
      if (PCCERT_CONTEXT found = CertFindCertificateInStore(
              root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, authority_, nullptr)) {
        CertDeleteCertificateFromStore(found);  // frees `found` too
      }
      CertCloseStore(root, 0);
    }
    CertFreeCertificateContext(authority_);
  }

  static std::string url(const char* server, std::string_view path) {
    return std::string(server == std::string_view("plain") ? "http" : "https") +
           "://localhost:" + std::to_string(ports_[server].get<int>()) + std::string(path);
  }
  static const std::filesystem::path& folder() { return folder_; }

 private:
  static inline std::filesystem::path folder_;
  static inline nlohmann::json ports_;
  // The current user's trusted root authorities (on Windows adding to them asks the user first:
  // this runs under Wine only).
  static HCERTSTORE open_root() {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  }

  PCCERT_CONTEXT authority_ = nullptr;
};

// The initialiser runs before main, which registers the environment ahead of the tests. Googletest
// owns the object and deletes it; the variable exists only to have something to initialise.
const auto* const peer_environment = ::testing::AddGlobalTestEnvironment(new Peer);

// ASSERT macros cannot be used in a function that returns a value, so a failure is recorded with
// EXPECT and null is returned. Callers therefore check the pointer before using it.
std::shared_ptr<WinHttpClient> make_client() {
  auto client = WinHttpClient::create();
  EXPECT_TRUE(client.has_value()) << client.error();
  return client ? *client : nullptr;
}

TEST(WinHttpClient, AnswersWithStatusReasonHeadersAsSentAndBody) {
  auto client = make_client();
  ASSERT_TRUE(client);
  const auto response = client->get({Peer::url("trusted", "/ok"), {}, 1000});
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->reason, "OK");
  EXPECT_EQ(body_text(*response), "hello over TLS");
  // The pair is compared exactly: a client that changed the name's case or collapsed the double
  // blanks would fail here.
  const std::pair<std::string, std::string> expected{"X-Mixed-Case-Name", "Value  with  blanks"};
  EXPECT_NE(std::find(response->headers.begin(), response->headers.end(), expected),
            response->headers.end());
}

TEST(WinHttpClient, SendsTheRequestHeaders) {
  auto client = make_client();
  ASSERT_TRUE(client);
  const auto response =
      client->get({Peer::url("trusted", "/echo"), {{"X-Request-Kind", "update check"}}, 100000});
  ASSERT_TRUE(response.has_value()) << response.error();
  // The peer answers with a JSON array of name and value pairs. Searching it, instead of comparing
  // the whole, leaves room for headers that WinHTTP adds itself.
  const auto sent = nlohmann::json::parse(body_text(*response));
  EXPECT_NE(std::find(sent.begin(), sent.end(),
                      nlohmann::json::array({"X-Request-Kind", "update check"})),
            sent.end())
      << sent.dump();
}

// Both answers are 404, so the status alone cannot explain the reason. "Nowhere To Be Seen" can
// only have come from the server, while "Not Found" is the registered phrase for 404.
TEST(WinHttpClient, TakesTheReasonFromTheStatusLineElseTheRegisteredPhrase) {
  auto client = make_client();
  ASSERT_TRUE(client);
  const struct {
    const char* path;
    const char* reason;
  } rows[] = {{"/missing", "Nowhere To Be Seen"}, {"/bare-status", "Not Found"}};
  for (const auto& row : rows) {
    const auto response = client->get({Peer::url("trusted", row.path), {}, 1000});
    ASSERT_TRUE(response.has_value()) << row.path << ": " << response.error();
    EXPECT_EQ(response->status, 404) << row.path;
    EXPECT_EQ(response->reason, row.reason) << row.path;
  }
}

TEST(WinHttpClient, FollowsRedirectsToHttpsOnly) {
  auto client = make_client();
  ASSERT_TRUE(client);
  // Status 200 and the body of /ok show that the caller gets the final answer, not the redirect.
  // The refused kinds of redirect are in the next test.
  for (const char* path : {"/redirect-https", "/redirect-absolute"}) {
    const auto response = client->get({Peer::url("trusted", path), {}, 1000});
    ASSERT_TRUE(response.has_value()) << path << ": " << response.error();
    EXPECT_EQ(response->status, 200) << path;
    EXPECT_EQ(body_text(*response), "hello over TLS") << path;
  }
}

// Each of these fails; the text says why (checked loosely: the system words some of them).
TEST(WinHttpClient, RefusesWhatIsNotSafeOrTooLarge) {
  auto client = make_client();
  ASSERT_TRUE(client);
  const struct {
    std::string url;
    std::size_t limit;
    const char* says;  // a part of the failure's text, or "" for the system's own words
  } rows[] = {
      {Peer::url("plain", "/ok"), 1000, "only https"},
      {Peer::url("trusted", "/redirect-http"), 1000, "not https"},
      {Peer::url("trusted", "/redirect-loop"), 1000, "redirects"},
      {Peer::url("trusted", "/big"), 4999, "larger than 4999 bytes"},
      {Peer::url("trusted", "/big-unannounced"), 4999, "larger than 4999 bytes"},
      {Peer::url("untrusted", "/ok"), 1000, ""},
      {Peer::url("wrong_name", "/ok"), 1000, ""},
  };
  for (const auto& row : rows) {
    const auto response = client->get({row.url, {}, row.limit});
    ASSERT_FALSE(response.has_value()) << row.url << " gave " << response->status;
    EXPECT_FALSE(response.error().empty()) << row.url;
    EXPECT_NE(response.error().find(row.says), std::string::npos)
        << row.url << ": " << response.error();
    // The system's own wording is not compared with anything, so this output is where it can be
    // read.
    std::printf("%s -> %s\n", row.url.c_str(), response.error().c_str());
  }
  // Exactly at the limit is fine.
  const auto exact = client->get({Peer::url("trusted", "/big-unannounced"), {}, 5000});
  // The limit is inclusive: this 5000-byte body passes with a limit of 5000 and was refused above
  // with 4999.
  ASSERT_TRUE(exact.has_value()) << exact.error();
  EXPECT_EQ(exact->body.size(), 5000u);
}

TEST(WinHttpClient, StopEndsARequestUnderWayAndRefusesLaterOnes) {
  auto client = make_client();
  ASSERT_TRUE(client);
  // The process ID keeps this run's marker file apart from one that another process left in the
  // same folder.
  const std::string marker = "stalled-" + std::to_string(GetCurrentProcessId());
  // The async policy starts the request on its own thread; a deferred one would not begin until
  // get(), and the marker would never appear. The lambda borrows `client` and `marker`, which are
  // declared before `pending` and so outlive it: the future's destructor waits for the request to
  // finish.
  auto pending = std::async(std::launch::async, [&] {
    return client->get({Peer::url("trusted", "/stall?" + marker), {}, 1000});
  });
  // Only once the server holds the request, so that it is the request under way that ends.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // Ends on arrival or after two minutes; the ASSERT below tells the two apart.
  while (!std::filesystem::exists(Peer::folder() / marker) &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(std::filesystem::exists(Peer::folder() / marker)) << "the request never arrived";
  client->stop();
  // The bounded wait comes before get(), which would otherwise block without limit if stop() did
  // not reach the request.
  ASSERT_EQ(pending.wait_for(std::chrono::minutes(2)), std::future_status::ready)
      << "the stalled request did not end";
  const auto stalled = pending.get();
  ASSERT_FALSE(stalled.has_value());
  EXPECT_EQ(stalled.error(), "the application has ended");

  // The same address answers 200 in the first test, so the refusal comes from the stopped client
  // and not from the server. Stopping is lasting: the client does not recover for a new request.
  const auto later = client->get({Peer::url("trusted", "/ok"), {}, 1000});
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(later.error(), "the application has ended");
}

}  // namespace
