// What the built-in configuration makes the program do.
#include "shell/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/minisign.h"
#include "platform/local_content.h"
#include "shell/build_config.h"
#include "shell/update/release_manifest.h"
#include "shell/update/update_target.h"
#include "shell/update/updater.h"

namespace qv {
namespace {

// Answers every request with "no update" and keeps the URLs asked for.
class NoUpdateServer final : public platform::HttpClient {
 public:
  Result<platform::HttpResponse> get(const platform::HttpRequest& request) override {
    urls.push_back(request.url);
    return platform::HttpResponse{204, "No Content", {}, {}};
  }
  std::vector<std::string> urls;
};

RunningCopy this_copy(const platform::AppConfig& config) {
  return {config.version, config.semantic_version, std::string(kUpdateTarget),
          std::string(kUpdateArch), "unknown"};
}

TEST(AppConfig, TitlesTheMainWindowWithTheProductNameAndVersion) {
  EXPECT_EQ(window_title(load_shell_config(std::nullopt)), "Кворвейн (0.1.9)");
}

// The identifier names the folder under the user's data directory that holds the profile.
TEST(AppConfig, IdentifierIsAReverseDomainNameThatNamesOneFolder) {
  const std::string identifier = load_shell_config(std::nullopt).identifier;
  EXPECT_TRUE(std::regex_match(identifier, std::regex(R"([a-z0-9-]+(\.[a-z0-9-]+){3})")))
      << identifier;
  const std::filesystem::path folder = std::filesystem::path("/data") / identifier;
  EXPECT_EQ(folder.parent_path(), "/data") << identifier;
}

// The running version is held twice, as the text pages and dialogs show and parsed for the
// update decision: a release of the shown version is no update, the next one is.
TEST(AppConfig, OffersAnUpdateOnlyForAReleaseNewerThanTheShownVersion) {
  const platform::AppConfig config = load_shell_config(std::nullopt);
  const struct {
    const char* offered;
    bool update;
  } rows[] = {{"0.1.8", false}, {"0.1.9", false}, {"0.1.10", true}, {"1.0.0", true}};
  for (const auto& row : rows) {
    const Result<ReleaseManifest> manifest = release_manifest_from_json(
        {{"version", row.offered}, {"url", "https://updates.test/q"}, {"signature", "c2ln"}});
    ASSERT_TRUE(manifest) << manifest.error();
    const auto update = evaluate_release(*manifest, this_copy(config));
    ASSERT_TRUE(update) << update.error();
    ASSERT_EQ(update->has_value(), row.update) << row.offered;
    if (row.update) {
      EXPECT_EQ((*update)->current_version, config.version);
    }
  }
}

TEST(AppConfig, TheUpdateCheckAsksThePortalHostForThisBuildsManifest) {
  const platform::AppConfig config = load_shell_config(std::nullopt);
  auto server = std::make_shared<NoUpdateServer>();
  UpdaterEnvironment environment{this_copy(config), std::filesystem::path("/opt/q/quorvane-portal"),
                                 std::filesystem::path("/tmp")};
  auto updater = Updater::create(config.updater, std::move(environment), server);
  ASSERT_TRUE(updater) << updater.error();
  const auto update = updater->check_for_update();
  ASSERT_TRUE(update) << update.error();
  EXPECT_FALSE(update->has_value());
  const std::string manifest = std::string("https://") + build::kPortalHost +
                               "/downloads/apps/updates/" + std::string(kUpdateTarget) + "-" +
                               std::string(kUpdateArch) + ".json";
  EXPECT_EQ(server->urls, std::vector<std::string>{manifest});
}

// Updates are verified against the maker's key, never a test key, in the form the verifier reads.
TEST(AppConfig, UpdatesAreVerifiedAgainstTheMakersMinisignKey) {
  const std::string pubkey = load_shell_config(std::nullopt).updater.pubkey;
  EXPECT_EQ(pubkey, QV_PRODUCT_UPDATER_PUBKEY);
  const Result<MinisignPublicKey> key = parse_minisign_public_key_base64(pubkey);
  ASSERT_TRUE(key) << key.error();
  // The comment line names the key id, as minisign writes it, so a reader can tell the key.
  const auto decoded = base64_decode(pubkey);
  ASSERT_TRUE(decoded.has_value());
  const std::string text(decoded->begin(), decoded->end());
  const std::string comment = text.substr(0, text.find('\n'));
  EXPECT_TRUE(comment.starts_with("untrusted comment: ")) << comment;
  EXPECT_TRUE(comment.ends_with(minisign_key_id_text(key->key_id))) << comment;
}

TEST(AppConfig, ServesTheLoaderPageAndGivesWindowsTheIconItWasHanded) {
  const platform::AppConfig plain = load_shell_config(std::nullopt);
  const Result<platform::LocalContent> page =
      platform::answer_local_content("localhost", "/", plain.builtin_files);
  ASSERT_TRUE(page) << page.error();
  EXPECT_TRUE(page->content_type.starts_with("text/html")) << page->content_type;
  EXPECT_NE(page->body.find("<title>Кворвейн</title>"), std::string::npos);
  EXPECT_FALSE(plain.default_window_icon.has_value());

  const platform::RgbaImage icon{1, 1, {1, 2, 3, 4}};
  EXPECT_EQ(load_shell_config(icon).default_window_icon, icon);
}

}  // namespace
}  // namespace qv
