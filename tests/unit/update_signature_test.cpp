/*
 * Covers the two conditions an update must meet: its signature verifies under the configured key,
 * and a version named in the signed comment agrees with the announced one. check_signed_version is
 * tested alone on plain text, then verify_update is tested on signatures made during the run by
 * the minisign program. The fixture generates a fresh key pair for each test, so no key or
 * signature is stored here.
 */
#include "shell/update/update_signature.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/base64.h"
#include "minisign_cli.h"

namespace qv {
namespace {

using testing::bytes_of;

// Holds the whole message once, so the tests below compare complete texts, including which version
// is named as signed and which as announced.
std::string tamper_text(const std::string& signed_version, const std::string& announced) {
  return "The update was signed for version " + signed_version +
         " but the update endpoint announced version " + announced +
         ". The endpoint response may have been tampered with to force installing a different "
         "release.";
}

// The comment is split at tabs, and a field counts only if it starts with exactly "version:". A
// comment without such a field passes, so the absence of a version is not an error.
TEST(SignedVersion, MatchingOrAbsentVersionFieldsPass) {
  const struct {
    const char* comment;
    const char* announced;
  } pass[] = {
      {"timestamp:1700000000\tfile:x.exe", "0.2.0"},
      {"", "0.2.0"},
      {"version:0.2.0", "0.2.0"},
      {"timestamp:1\tversion:0.2.0\tfile:x.exe", "0.2.0"},
      {"version:0.2.0-rc.1+b.7", "0.2.0-rc.1+b.7"},
      {"version:release-7", "release-7"},  // neither parses: identical texts
      {"file:version:9.9.9", "0.2.0"},     // a field must begin with "version:"
      {" version:9.9.9", "0.2.0"},
      {"Version:9.9.9", "0.2.0"},
      {"versions:9.9.9", "0.2.0"},
  };
  for (const auto& row : pass) {
    const auto result = check_signed_version(row.comment, row.announced);
    EXPECT_TRUE(result.has_value()) << row.comment << ": " << result.error();
  }
}

// Versions that parse are compared with build metadata included, so 0.2.0+1 differs from 0.2.0;
// otherwise the raw texts are compared. In the last row the first field agrees and the second does
// not, and the error names the second, 0.3.0.
TEST(SignedVersion, AMismatchIsTampering) {
  const struct {
    const char* comment;
    const char* announced;
    const char* signed_version;
  } fail_rows[] = {
      {"timestamp:1\tfile:x\tversion:0.2.1", "0.2.0", "0.2.1"},
      {"version:0.2.0+1", "0.2.0", "0.2.0+1"},  // build metadata counts
      {"version:0.2.0-rc.1", "0.2.0", "0.2.0-rc.1"},
      {"version:v0.2.0", "0.2.0", "v0.2.0"},  // does not parse: texts differ
      {"version:", "0.2.0", ""},
      {"version:0.2.0 ", "0.2.0", "0.2.0 "},
      {"version:0.2.0\tversion:0.3.0", "0.2.0", "0.3.0"},  // every such field must agree
  };
  for (const auto& row : fail_rows) {
    const auto result = check_signed_version(row.comment, row.announced);
    ASSERT_FALSE(result.has_value()) << row.comment;
    EXPECT_EQ(result.error(), tamper_text(row.signed_version, row.announced));
  }
}

class VerifyUpdateTest : public ::testing::Test {
 protected:
  // A skip or a fatal failure in SetUp keeps the test body from running, so the tests can use cli_
  // and key_ without checking them.
  void SetUp() override {
    if (!testing::minisign_available()) {
      GTEST_SKIP() << "the minisign program is not installed (Debian package \"minisign\"); "
                      "signatures cannot be made";
    }
    cli_ = std::make_unique<testing::MinisignCli>();
    ASSERT_TRUE(cli_->ok()) << "minisign could not generate a key pair";
    key_ = base64_encode(cli_->public_key());
  }

  // Returns the signature file's text in base64, the form verify_update takes. If signing fails,
  // the failure is recorded and an empty text is encoded.
  std::string signature(std::string_view data, std::string_view comment, bool legacy = false) {
    const auto text = cli_->sign(data, comment, legacy);
    EXPECT_TRUE(text.has_value());
    return base64_encode(text.value_or(""));
  }

  std::unique_ptr<testing::MinisignCli> cli_;
  std::string key_;
};

TEST_F(VerifyUpdateTest, ASignedInstallerForTheAnnouncedVersionPasses) {
  const std::string installer = "MZ installer bytes";
  // Signatures made with and without the legacy flag must both verify through the same call.
  for (const bool legacy : {false, true}) {
    const auto result =
        verify_update(key_, signature(installer, "timestamp:1\tfile:x.exe\tversion:0.2.0", legacy),
                      bytes_of(installer), "0.2.0");
    EXPECT_TRUE(result.has_value()) << result.error();
  }
  // minisign's own default trusted comment has no version field.
  EXPECT_TRUE(verify_update(key_, signature(installer, "timestamp:1\tfile:x.exe"),
                            bytes_of(installer), "0.2.0"));
}

TEST_F(VerifyUpdateTest, ASignatureForAnotherVersionFails) {
  const std::string installer = "MZ installer bytes";
  // The key and the bytes are right here, so the version in the trusted comment is the sole reason
  // for refusal.
  const auto result = verify_update(key_, signature(installer, "timestamp:1\tversion:0.2.1"),
                                    bytes_of(installer), "0.2.0");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), tamper_text("0.2.1", "0.2.0"));
}

TEST_F(VerifyUpdateTest, AnotherKeyOrOtherBytesFail) {
  const std::string installer = "MZ installer bytes";
  ASSERT_TRUE(cli_->generate_key("other"));
  // Same bytes and a matching version, but signed with the second key pair, while key_ still holds
  // the first one's public key.
  const auto other = cli_->sign(installer, "version:0.2.0", false, "other");
  ASSERT_TRUE(other.has_value());
  const auto by_other = verify_update(key_, base64_encode(*other), bytes_of(installer), "0.2.0");
  ASSERT_FALSE(by_other.has_value());
  EXPECT_TRUE(by_other.error().starts_with("the update's signature could not be verified: "))
      << by_other.error();

  // The signature covers the bytes without the "!", so it is well formed and made by the right
  // key, yet does not fit the data.
  const auto changed = verify_update(key_, signature(installer, "version:0.2.0"),
                                     bytes_of(installer + "!"), "0.2.0");
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error(),
            "the update's signature could not be verified: the signature does not match the data");

  // A malformed key and a malformed signature have their own prefixes, distinct from "could not be
  // verified", which is kept for well-formed input that fails the check.
  EXPECT_TRUE(
      verify_update("bad key", signature(installer, "version:0.2.0"), bytes_of(installer), "0.2.0")
          .error()
          .starts_with("the configured updater public key is invalid: "));
  EXPECT_TRUE(verify_update(key_, "bad signature", bytes_of(installer), "0.2.0")
                  .error()
                  .starts_with("the update's signature is invalid: "));
}

}  // namespace
}  // namespace qv
