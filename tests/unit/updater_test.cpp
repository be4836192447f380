/*
 * Runs the updater from creation through check to download against an in-memory HTTP client, with
 * real minisign signatures. Updater::create validates settings and environment, check_for_update
 * fetches and reads the manifest, and download_update fetches the installer, verifies it and
 * recognises its kind. The table client is shared by the updaters a test makes, so its answers and
 * recorded requests outlast each of them. Answers must be in place before the call that needs
 * them.
 */
#include "shell/update/updater.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/base64.h"
#include "minisign_cli.h"
#include "shell/update/update_texts.h"

namespace qv {
namespace {

using testing::bytes_of;

// Answers from a table by URL and records every request.
class TableHttpClient final : public platform::HttpClient {
 public:
  // The request is recorded before the lookup, so one that fails is recorded too. A URL missing
  // from the table acts like an unreachable host.
  Result<platform::HttpResponse> get(const platform::HttpRequest& request) override {
    requests.push_back(request);
    const auto it = answers.find(request.url);
    if (it == answers.end()) return fail("Could not resolve host");
    if (!it->second) return fail(it->second.error());
    platform::HttpResponse response = *it->second;
    // Applies the caller's limit as a real client would; a body of exactly max_body_bytes still
    // passes.
    if (response.body.size() > request.max_body_bytes) return fail("body over the limit");
    return response;
  }

  // Assigning through the map replaces an earlier answer for the same URL, which the download rows
  // rely on.
  void answer(const std::string& url, int status, std::string_view body) {
    answers[url] = platform::HttpResponse{status, "", {}, bytes_of(body)};
  }

  std::map<std::string, Result<platform::HttpResponse>> answers;
  std::vector<platform::HttpRequest> requests;
};

constexpr char kEndpoint[] = "https://updates.test/{{target}}-{{arch}}.json?v={{current_version}}";
// kEndpoint with linux, x86_64 and 0.1.9 from environment() filled in. The three must change
// together, or the table client finds no answer.
constexpr char kManifestUrl[] = "https://updates.test/linux-x86_64.json?v=0.1.9";
constexpr char kInstallerUrl[] = "https://updates.test/q.deb";

UpdaterEnvironment environment(std::string kind = "unknown") {
  return {{"0.1.9", SemVer{0, 1, 9, {}, {}}, "linux", "x86_64", std::move(kind)},
          std::filesystem::path("/opt/q/quorvane-portal"),
          std::filesystem::path("/tmp")};
}

platform::UpdateSettings settings(std::string pubkey,
                                  std::vector<std::string> endpoints = {kEndpoint}) {
  return {std::move(endpoints), std::move(pubkey)};
}

// Lists a single platform, linux-x86_64, which matches the target and architecture in
// environment().
std::string manifest(std::string_view version, std::string_view signature_base64) {
  return nlohmann::json{
      {"version", version},
      {"platforms", {{"linux-x86_64", {{"url", kInstallerUrl}, {"signature", signature_base64}}}}}}
      .dump();
}

TEST(UpdaterCreate, FailsWithTheFacilitysTexts) {
  auto http = std::make_shared<TableHttpClient>();
  UpdaterEnvironment no_path = environment();
  // The two environment failures are reported differently: this text reaches the caller unchanged,
  // while the one for the temporary folder is replaced by kUpdaterNoExtractPath.
  no_path.executable_path = fail("cannot determine the program's own path: gone");
  UpdaterEnvironment no_temp = environment();
  no_temp.temporary_directory = fail("TMPDIR is not a folder");
  const struct {
    const char* name;
    platform::UpdateSettings settings;
    UpdaterEnvironment environment;
    std::string error;
  } rows[] = {
      {"no endpoints", settings("k", {}), environment(), kUpdaterNoEndpoints},
      {"own path unknown", settings("k"), no_path, "cannot determine the program's own path: gone"},
      {"no temporary folder", settings("k"), no_temp, kUpdaterNoExtractPath},
  };
  for (const auto& row : rows) {
    const auto updater = Updater::create(row.settings, row.environment, http);
    ASSERT_FALSE(updater.has_value()) << row.name;
    EXPECT_EQ(updater.error(), row.error) << row.name;
  }
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::minisign_available()) GTEST_SKIP() << "minisign is not installed";
    cli_ = std::make_unique<testing::MinisignCli>();
    ASSERT_TRUE(cli_->ok());
    pubkey_ = base64_encode(bytes_of(cli_->public_key()));
  }

  // The default comment names 0.2.0, the version the download test announces, so a plain call
  // gives a signature that passes.
  std::string signature(std::string_view data, std::string_view comment = "version:0.2.0") {
    const auto file = cli_->sign(data, comment);
    EXPECT_TRUE(file.has_value());
    return base64_encode(bytes_of(file.value_or("")));
  }

  // Builds a new Updater on each call around the same http_, so one test can make several and
  // still read all their requests in one list.
  Updater make(std::string kind = "unknown") {
    auto updater = Updater::create(settings(pubkey_), environment(std::move(kind)), http_);
    EXPECT_TRUE(updater.has_value());
    return std::move(*updater);
  }

  std::unique_ptr<testing::MinisignCli> cli_;
  std::string pubkey_;
  std::shared_ptr<TableHttpClient> http_ = std::make_shared<TableHttpClient>();
};

TEST_F(UpdaterTest, CheckAsksTheFilledInEndpointForJsonWithinTheManifestLimit) {
  // The leading "v" is dropped: v0.2.0 is offered as 0.2.0. The signature text was not made with
  // the fixture's key and the check still succeeds, since verifying is left to the download.
  http_->answer(kManifestUrl, 200, manifest("v0.2.0", "c2ln"));
  const auto update = make().check_for_update();
  ASSERT_TRUE(update.has_value()) << update.error();
  ASSERT_TRUE(update->has_value());
  EXPECT_EQ((*update)->version, "0.2.0");
  EXPECT_EQ((*update)->current_version, "0.1.9");
  EXPECT_EQ((*update)->download_url, kInstallerUrl);
  ASSERT_EQ(http_->requests.size(), 1u);
  EXPECT_EQ(http_->requests[0].url, kManifestUrl);
  EXPECT_EQ(http_->requests[0].headers, (platform::HttpHeaders{{"Accept", "application/json"}}));
  EXPECT_EQ(http_->requests[0].max_body_bytes, kMaxManifestBytes);
}

// A check ends in one of three ways: an error, success without an update, or success with one. A
// 204 and an equal version both give the second. The row with 0.1.10 shows that parts compare as
// numbers, since as text it would sort before 0.1.9.
TEST_F(UpdaterTest, CheckOutcomes) {
  const std::string no_platforms =
      nlohmann::json{{"version", "0.2.0"}, {"platforms", nlohmann::json::object()}}.dump();
  const struct {
    const char* name;
    std::optional<std::pair<int, std::string>> answer;  // none: the host does not answer
    std::string error_start;                            // "": the check succeeds
    bool offered = false;
  } rows[] = {
      {"not found", std::pair{404, std::string("nope")}, kNoValidRelease},
      {"no content", std::pair{204, std::string()}, ""},
      {"same version", std::pair{200, manifest("0.1.9", "c2ln")}, ""},
      {"newer", std::pair{200, manifest("0.1.10", "c2ln")}, "", true},
      {"no answer", std::nullopt, "Could not resolve host"},
      {"not JSON", std::pair{200, std::string("<html>")}, "the release manifest is not valid JSON"},
      {"no entry for this platform", std::pair{200, no_platforms},
       "None of the fallback platforms"},
  };
  for (const auto& row : rows) {
    // Without this, the "no answer" row would get the answer of the row before it.
    http_->answers.clear();
    if (row.answer) http_->answer(kManifestUrl, row.answer->first, row.answer->second);
    const auto update = make().check_for_update();
    if (!row.error_start.empty()) {
      ASSERT_FALSE(update.has_value()) << row.name;
      EXPECT_TRUE(update.error().starts_with(row.error_start))
          << row.name << ": " << update.error();
      continue;
    }
    ASSERT_TRUE(update.has_value()) << row.name << ": " << update.error();
    EXPECT_EQ(update->has_value(), row.offered) << row.name;
  }
}

TEST_F(UpdaterTest, DownloadVerifiesBeforeItHandsOutTheInstaller) {
  // These opening bytes are enough for the content to be recognised as a Debian package; make()
  // passes "unknown" as the running copy's kind, so the result does not come from there.
  const std::string deb = "!<arch>\ndebian-binary   ";
  const std::string good = signature(deb);
  // Built by hand, so the download is tested without a check before it.
  AvailableUpdate update{"0.2.0", "0.1.9", kInstallerUrl, good, std::nullopt, std::nullopt};

  http_->answer(kInstallerUrl, 200, deb);
  const auto installer = make().download_update(update);
  ASSERT_TRUE(installer.has_value()) << installer.error();
  EXPECT_EQ(installer->kind, InstallerKind::Deb);
  EXPECT_EQ(installer->bytes, bytes_of(deb));
  // back() is the latest request, here the installer's.
  EXPECT_EQ(http_->requests.back().headers,
            (platform::HttpHeaders{{"Accept", "application/octet-stream"}}));
  EXPECT_EQ(http_->requests.back().max_body_bytes, kMaxDownloadBytes);

  // Each row spoils one thing and keeps the rest right, so its error shows which step refused. The
  // 404 row still carries the proper bytes and signature, and "ELF" is correctly signed, so it
  // gets past verification and fails when its kind is looked for.
  const struct {
    const char* name;
    int status;
    std::string body;
    std::string signature;
    std::string error_start;
  } rows[] = {
      {"not found", 404, deb, good, "`Download request failed with status: 404 Not Found`"},
      {"swapped bytes", 200, deb + "x", good, "the update's signature could not be verified"},
      {"signed for another version", 200, deb, signature(deb, "version:0.2.1"),
       "The update was signed for version 0.2.1"},
      {"signature not base64", 200, deb, "!!!", "the update's signature is invalid"},
      {"unknown installer", 200, "ELF", signature("ELF"), kInvalidBinaryFormat},
  };
  for (const auto& row : rows) {
    http_->answer(kInstallerUrl, row.status, row.body);
    update.signature = row.signature;
    const auto result = make().download_update(update);
    ASSERT_FALSE(result.has_value()) << row.name;
    EXPECT_TRUE(result.error().starts_with(row.error_start)) << row.name << ": " << result.error();
  }
}

}  // namespace
}  // namespace qv
