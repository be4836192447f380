#include "shell/config.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "base/base64.h"
#include "shell/build_config.h"
#include "shell/web_content.h"

namespace qv {
namespace {

TEST(ShellConfig, CarriesTheProductIdentity) {
  const platform::ShellConfig config = load_shell_config(std::nullopt);
  EXPECT_EQ(config.product_name, "Кворвейн");
  EXPECT_EQ(config.version, "0.1.9");
  EXPECT_EQ(config.semantic_version, (SemVer{0, 1, 9, {}, {}}));
  EXPECT_EQ(config.identifier, build::kIdentifier);
  EXPECT_TRUE(std::regex_match(config.identifier, std::regex(R"([a-z0-9-]+(\.[a-z0-9-]+){3})")))
      << config.identifier;
  EXPECT_EQ(window_title(config), "Кворвейн (0.1.9)");
}

TEST(ShellConfig, CarriesTheGrants) {
  const platform::ShellConfig config = load_shell_config(std::nullopt);
  std::vector<std::string> grant_names;
  for (const platform::Capability& grant : config.capabilities) grant_names.push_back(grant.name);
  EXPECT_EQ(grant_names, (std::vector<std::string>{"shell-local", "portal-bridge"}));
}

TEST(ShellConfig, UpdaterSettingsHoldExactlyTheTwoKeys) {
  const platform::ShellConfig config = load_shell_config(std::nullopt);
  EXPECT_EQ(config.updater.endpoints,
            std::vector<std::string>{std::string("https://") + build::kPortalHost +
                                     "/downloads/apps/updates/{{target}}-{{arch}}.json"});
  EXPECT_EQ(config.updater.pubkey, QV_PRODUCT_UPDATER_PUBKEY);  // the maker's key, not a test key
}

TEST(ShellConfig, UpdaterPublicKeyIsAMinisignKeyInBase64) {
  const std::string pubkey = load_shell_config(std::nullopt).updater.pubkey;
  ASSERT_EQ(pubkey.size(), 152u);
  const auto decoded = base64_decode(pubkey);
  ASSERT_TRUE(decoded.has_value());
  const std::string text(decoded->begin(), decoded->end());

  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      text, m, std::regex("untrusted comment: [^\n]*([0-9A-F]{16})\n([A-Za-z0-9+/=]+)\n")))
      << text;
  const auto key = base64_decode(m[2].str());
  ASSERT_TRUE(key.has_value());
  ASSERT_EQ(key->size(), 42u);
  EXPECT_EQ((*key)[0], 'E');
  EXPECT_EQ((*key)[1], 'd');
  // The comment names the key id as a little-endian number.
  std::string key_id;
  for (int i = 9; i >= 2; --i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", (*key)[static_cast<std::size_t>(i)]);
    key_id += hex;
  }
  EXPECT_EQ(key_id, m[1].str());
}

TEST(ShellConfig, ServesTheEmbeddedLoaderFilesAndTheGivenIcon) {
  const platform::ShellConfig plain = load_shell_config(std::nullopt);
  EXPECT_EQ(plain.builtin_files.data(), embedded::loader_files.data());
  EXPECT_EQ(plain.builtin_files.size(), embedded::loader_files.size());
  EXPECT_FALSE(plain.default_window_icon.has_value());

  const platform::RgbaImage icon{1, 1, {1, 2, 3, 4}};
  EXPECT_EQ(load_shell_config(icon).default_window_icon, icon);
}

}  // namespace
}  // namespace qv
