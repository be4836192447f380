/*
 * Checks the minisign parsers and verifier from two sides. The MinisignTest cases sign data with
 * the real command-line tool, confirm that the result verifies, then alter the data, signature,
 * key or file text and expect a refusal; they share one key pair for the whole suite and are
 * skipped where the tool is not installed. The plain Minisign cases need no tool: they build key
 * and signature texts by hand to pin down each error message, check the built-in updater key and
 * feed the parsers random bytes. Whole files go through the base64 entry point, while single
 * decoded fields are changed between parsing and minisign_verify.
 */
#include "base/minisign.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/base64.h"
#include "minisign_cli.h"
#include "shell/update/updater_public_key.h"

namespace qv {
namespace {

using testing::bytes_of;
using testing::MinisignCli;

constexpr char kData[] =
    "Quorvane installer bytes \x00\x01\x02\xff with a NUL and high bytes, long enough to matter.";
// The length is given because the data holds a NUL: a view made from the pointer alone would end
// after 25 characters. The subtracted one is the literal's own terminator.
const std::string_view kDataView(kData, sizeof(kData) - 1);
constexpr char kComment[] = "timestamp:1700000000\tfile:quorvane-installer.exe\tversion:0.2.0";

// cli_ is null in two cases, a missing tool and a failed key generation; SetUp tells them apart
// and keeps test bodies from running in both.
class MinisignTest : public ::testing::Test {
 protected:
  // Runs once for the suite, so the tool generates the main key pair a single time. Tests may add
  // keys to the shared directory but must leave "key" as it is.
  static void SetUpTestSuite() {
    if (!testing::minisign_available()) return;
    cli_ = std::make_unique<MinisignCli>();
    if (!cli_->ok()) cli_.reset();
  }
  // Destroying the object removes the temporary directory with the secret keys; left to the static
  // pointer, that would wait until the program exits.
  static void TearDownTestSuite() { cli_.reset(); }

  void SetUp() override {
    // Has to come before the assertion below, or a machine without the tool would report failures
    // instead of skips.
    if (!testing::minisign_available()) {
      GTEST_SKIP() << "the minisign program is not installed (Debian package \"minisign\"); "
                      "signatures cannot be made";
    }
    ASSERT_TRUE(cli_) << "minisign could not generate a key pair";
  }

  // Takes legacy before the comment, the reverse of MinisignCli::sign, so that the comment can
  // have a default. On failure it records the error and returns an empty text, since a fatal
  // assertion cannot be used in a function that returns a value.
  static std::string sign(std::string_view data, bool legacy, std::string_view comment = kComment) {
    auto signature = cli_->sign(data, comment, legacy);
    EXPECT_TRUE(signature.has_value()) << "minisign could not sign";
    return signature.value_or("");
  }

  // Wraps the text of each whole file in a further layer of base64, the form in which the updater
  // key is configured, so every call also passes through the outer decoding.
  static Result<std::string> verify(const std::string& key_text, const std::string& signature_text,
                                    std::string_view data) {
    return minisign_verify_base64(base64_encode(key_text), base64_encode(signature_text),
                                  bytes_of(data));
  }

  static std::unique_ptr<MinisignCli> cli_;
};

std::unique_ptr<MinisignCli> MinisignTest::cli_;

TEST_F(MinisignTest, PrehashedAndLegacySignaturesVerifyAndGiveTheTrustedComment) {
  for (const bool legacy : {false, true}) {
    const std::string signature = sign(kDataView, legacy);
    const auto parsed = parse_minisign_signature(signature);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    // The mode is read from the signature itself and not passed to the verifier, so the parser has
    // to recognise both.
    EXPECT_EQ(parsed->prehashed, !legacy);
    EXPECT_EQ(parsed->trusted_comment, kComment);

    const auto verified = verify(cli_->public_key(), signature, kDataView);
    ASSERT_TRUE(verified.has_value()) << (legacy ? "legacy: " : "prehashed: ") << verified.error();
    // A successful verification hands back the trusted comment, so a caller gets it only after it
    // has been authenticated.
    EXPECT_EQ(*verified, kComment);
  }
}

TEST_F(MinisignTest, EmptyAndLargeDataVerify) {
  // 17 bytes past 3 MiB, so the data does not end on a hash block boundary: divided into 128-byte
  // blocks, it leaves 17 bytes over.
  const std::string large(3 * 1024 * 1024 + 17, 'x');
  for (const bool legacy : {false, true}) {
    EXPECT_TRUE(verify(cli_->public_key(), sign("", legacy), "").has_value());
    EXPECT_TRUE(verify(cli_->public_key(), sign(large, legacy), large).has_value());
  }
}

TEST_F(MinisignTest, AcceptsCrLfLineEndsAndAMissingFinalLineEnd) {
  const std::string signature = sign(kDataView, false);
  std::string crlf;
  for (const char c : signature) {
    // This also puts a CR after the trusted comment. The parser has to drop it, because the global
    // signature was made over the comment without it.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string key_crlf;
  for (const char c : cli_->public_key()) {
    if (c == '\n') key_crlf += '\r';
    key_crlf += c;
  }
  EXPECT_TRUE(verify(key_crlf, crlf, kDataView).has_value());
  // Makes sure that the character cut off next is the line end and not part of the base64.
  ASSERT_EQ(signature.back(), '\n');
  EXPECT_TRUE(
      verify(cli_->public_key(), signature.substr(0, signature.size() - 1), kDataView).has_value());
}

TEST_F(MinisignTest, AFlippedBitInTheDataFails) {
  for (const bool legacy : {false, true}) {
    const std::string signature = sign(kDataView, legacy);
    for (std::size_t i = 0; i < kDataView.size(); ++i) {
      for (int bit = 0; bit < 8; ++bit) {
        std::string data(kDataView);
        data[i] = static_cast<char>(data[i] ^ (1 << bit));
        const auto verified = verify(cli_->public_key(), signature, data);
        ASSERT_FALSE(verified.has_value()) << "byte " << i << " bit " << bit;
        // The trusted comment and its signature are untouched, so the refusal has to come from the
        // check of the data.
        EXPECT_EQ(verified.error(), "the signature does not match the data");
      }
    }
  }
}

// Every bit of the signature file after the untrusted comment: the signature line, the trusted
// comment, the global signature and the line ends between them.
TEST_F(MinisignTest, AFlippedBitInTheSignatureFileFails) {
  for (const bool legacy : {false, true}) {
    const std::string signature = sign(kDataView, legacy);
    const std::size_t first_line_end = signature.find('\n');
    // Starts at the line end because no signature covers the untrusted comment: a flip inside it
    // would rightly be accepted.
    for (std::size_t i = first_line_end; i < signature.size(); ++i) {
      for (int bit = 0; bit < 8; ++bit) {
        std::string changed = signature;
        changed[i] = static_cast<char>(changed[i] ^ (1 << bit));
        // Some flips change only padding bits. A 74-byte line leaves two unused bits before its
        // "=", a 64-byte line four before its "==". A lenient decoder would return the same bytes
        // for these, so the refusal depends on strict base64.
        EXPECT_FALSE(verify(cli_->public_key(), changed, kDataView).has_value())
            << "byte " << i << " bit " << bit;
      }
    }
  }
}

// The decoded parts, so that each flip is a valid encoding that only the cryptography can catch.
TEST_F(MinisignTest, AFlippedBitInEachDecodedPartFailsWithItsReason) {
  const auto key = parse_minisign_public_key(cli_->public_key());
  ASSERT_TRUE(key.has_value()) << key.error();
  for (const bool legacy : {false, true}) {
    const auto signature = parse_minisign_signature(sign(kDataView, legacy));
    ASSERT_TRUE(signature.has_value()) << signature.error();
    // The unchanged parts have to verify first; otherwise the failures below would prove nothing
    // about the flips.
    ASSERT_TRUE(minisign_verify(*key, *signature, bytes_of(kDataView)).has_value());
    // i counts bits: i / 8 picks the byte and i % 8 the bit in it, so i = 10 flips bit 2 of byte
    // 1.
    for (std::size_t i = 0; i < 64 * 8; ++i) {
      auto changed = *signature;
      changed.signature[i / 8] ^= static_cast<unsigned char>(1 << (i % 8));
      const auto verified = minisign_verify(*key, changed, bytes_of(kDataView));
      ASSERT_FALSE(verified.has_value());
      // The global signature covers these bytes too, so both checks would fail. This message shows
      // that the data is checked first.
      EXPECT_EQ(verified.error(), "the signature does not match the data");

      // Back to the intact signature, so that only the global one differs in this half.
      changed = *signature;
      changed.global_signature[i / 8] ^= static_cast<unsigned char>(1 << (i % 8));
      const auto global = minisign_verify(*key, changed, bytes_of(kDataView));
      ASSERT_FALSE(global.has_value());
      EXPECT_EQ(global.error(), "the global signature does not match the trusted comment");
    }
    // Changed after parsing, so even a flip that yields a line end or another control character
    // reaches the signature check.
    for (std::size_t i = 0; i < signature->trusted_comment.size() * 8; ++i) {
      auto changed = *signature;
      changed.trusted_comment[i / 8] =
          static_cast<char>(changed.trusted_comment[i / 8] ^ (1 << (i % 8)));
      const auto verified = minisign_verify(*key, changed, bytes_of(kDataView));
      ASSERT_FALSE(verified.has_value());
      EXPECT_EQ(verified.error(), "the global signature does not match the trusted comment");
    }
    // Neither signature covers the key id, so only comparing it with the key's own id can notice
    // the change.
    for (std::size_t i = 0; i < 8 * 8; ++i) {
      auto changed = *signature;
      changed.key_id[i / 8] ^= static_cast<unsigned char>(1 << (i % 8));
      const auto verified = minisign_verify(*key, changed, bytes_of(kDataView));
      ASSERT_FALSE(verified.has_value());
      EXPECT_NE(verified.error().find("not with the configured key"), std::string::npos);
    }
    // The other algorithm over the same signature bytes.
    auto other_algorithm = *signature;
    // The parsed value was !legacy, so this turns it round: a signature over the hash is checked
    // against the plain data, or the other way about.
    other_algorithm.prehashed = legacy;
    EXPECT_FALSE(minisign_verify(*key, other_algorithm, bytes_of(kDataView)).has_value());
  }
}

TEST_F(MinisignTest, AFlippedBitInThePublicKeyFails) {
  const std::string signature = sign(kDataView, false);
  const std::string key = cli_->public_key();
  // As with the signature file, the comment text is left out and its line end is included. The 42
  // bytes fill their base64 characters exactly, so here no flip can hide in padding bits.
  for (std::size_t i = key.find('\n'); i < key.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string changed = key;
      changed[i] = static_cast<char>(changed[i] ^ (1 << bit));
      EXPECT_FALSE(verify(changed, signature, kDataView).has_value())
          << "byte " << i << " bit " << bit;
    }
  }
  // Every bit of the decoded Ed25519 key, key id kept.
  const auto parsed = parse_minisign_public_key(key);
  ASSERT_TRUE(parsed.has_value());
  const auto parsed_signature = parse_minisign_signature(signature);
  ASSERT_TRUE(parsed_signature.has_value());
  // With the id kept, the comparison of ids passes and the 32 key bytes alone have to make the
  // verification fail.
  for (std::size_t i = 0; i < 32 * 8; ++i) {
    auto changed = *parsed;
    changed.key[i / 8] ^= static_cast<unsigned char>(1 << (i % 8));
    EXPECT_FALSE(minisign_verify(changed, *parsed_signature, bytes_of(kDataView)).has_value())
        << "key bit " << i;
  }
}

TEST_F(MinisignTest, AnotherKeyFails) {
  // Written beside the suite's own pair under another name, so the other tests' key stays in
  // place.
  ASSERT_TRUE(cli_->generate_key("other"));
  const auto other = cli_->sign(kDataView, kComment, false, "other");
  ASSERT_TRUE(other.has_value());
  const auto verified = verify(cli_->public_key(), *other, kDataView);
  ASSERT_FALSE(verified.has_value());
  const auto key = parse_minisign_public_key(cli_->public_key());
  const auto other_key = parse_minisign_public_key(cli_->public_key("other"));
  ASSERT_TRUE(key && other_key);
  // The order matters to whoever reads the message: first the key that signed, then the one that
  // was expected.
  EXPECT_EQ(verified.error(),
            "the signature was made with key " + minisign_key_id_text(other_key->key_id) +
                ", not with the configured key " + minisign_key_id_text(key->key_id));
  // The other key under this key's id: the signature itself fails.
  auto forged = *other_key;
  // An id is only a label. Copying it gets past the comparison, and the mathematics then has to
  // refuse the key.
  forged.key_id = key->key_id;
  const auto signature = parse_minisign_signature(sign(kDataView, false));
  ASSERT_TRUE(signature.has_value());
  const auto forged_result = minisign_verify(forged, *signature, bytes_of(kDataView));
  ASSERT_FALSE(forged_result.has_value());
  EXPECT_EQ(forged_result.error(), "the signature does not match the data");
}

TEST_F(MinisignTest, EveryTruncationFails) {
  const std::string signature = sign(kDataView, false);
  // n + 1 leaves out the cut that removes nothing but the final line end, which is allowed. The
  // longest prefix tried also lacks the last base64 character.
  for (std::size_t n = 0; n + 1 < signature.size(); ++n) {
    EXPECT_FALSE(verify(cli_->public_key(), signature.substr(0, n), kDataView).has_value()) << n;
  }
  const std::string key = cli_->public_key();
  // The same bound for the key file, whose final line end is optional as well.
  for (std::size_t n = 0; n + 1 < key.size(); ++n) {
    EXPECT_FALSE(verify(key.substr(0, n), signature, kDataView).has_value()) << n;
  }
}

TEST(Minisign, TheConfiguredKeyParses) {
  const std::string_view configured = updater_public_key();
  // Four characters stand for three bytes, so 152 of them hold at most 114, less one for each "=".
  EXPECT_EQ(configured.size(), 152u);
  const auto key = parse_minisign_public_key_base64(configured);
  ASSERT_TRUE(key.has_value()) << key.error();
  // The key file's comment names the key id.
  const auto file = base64_decode(configured);
  ASSERT_TRUE(file.has_value());
  const std::string text(file->begin(), file->end());
  // minisign's own comment "minisign public key <id>" makes the file 113 bytes (152 base64
  // characters with one "="); keys whose comment reads "minisign public key: <id>" make 114.
  EXPECT_TRUE(text.size() == 113u || text.size() == 114u) << text.size();
  EXPECT_TRUE(text.starts_with("untrusted comment: minisign public key"));
  // Catches a comment line that belongs to another key. The space in front requires the id to be a
  // whole word, not the tail of a longer one.
  EXPECT_TRUE(text.substr(0, text.find('\n')).ends_with(" " + minisign_key_id_text(key->key_id)));
}

TEST(Minisign, KeyIdIsPrintedAsTheLittleEndianNumber) {
  // The first byte, 3C, comes out last: the bytes are printed in reverse order as 16 upper-case
  // hex digits.
  EXPECT_EQ(minisign_key_id_text({0x3C, 0xBF, 0xE9, 0x62, 0x9E, 0xF4, 0x79, 0x7A}),
            "7A79F49E62E9BF3C");
}

// Valid base64 for n equal bytes. They do not begin with an algorithm mark, so a length error for
// such a line shows that the length is checked before the algorithm.
std::string line_of(std::size_t n, char c = 'A') {
  return base64_encode(std::string(n, c));
}

TEST(Minisign, PublicKeyErrors) {
  // 42 bytes: two for the algorithm, eight for the key id and 32 for the key.
  const std::string good_line = base64_encode(std::string("Ed") + std::string(40, 'k'));
  EXPECT_TRUE(parse_minisign_public_key("untrusted comment: x\n" + good_line + "\n"));
  // Each text departs from the accepted one in a single respect. One final line end may be there
  // or not, but a second makes a third line, and even a space after the base64 is refused. "ED" is
  // valid in signatures only.
  const std::pair<std::string, std::string> cases[] = {
      {"", "the public key must have two lines: an untrusted comment and the key"},
      {"untrusted comment: x\n",
       "the public key must have two lines: an untrusted comment and the key"},
      {"untrusted comment: x\n" + good_line + "\n\n",
       "the public key must have two lines: an untrusted comment and the key"},
      {"untrusted comment: x\n" + good_line + "\nmore",
       "the public key must have two lines: an untrusted comment and the key"},
      {"comment: x\n" + good_line,
       "the public key's first line does not begin with \"untrusted comment: \""},
      {"untrusted comment: x\n" + good_line + " ", "the public key line is not valid base64"},
      {"untrusted comment: x\n" + line_of(41), "the public key line does not hold 42 bytes"},
      {"untrusted comment: x\n" + line_of(43), "the public key line does not hold 42 bytes"},
      {"untrusted comment: x\n" + base64_encode(std::string("ED") + std::string(40, 'k')),
       "unsupported public key algorithm (expected \"Ed\")"},
  };
  for (const auto& [text, error] : cases) {
    const auto key = parse_minisign_public_key(text);
    // Fatal, because error() may not be read from a result that holds a value.
    ASSERT_FALSE(key.has_value()) << text;
    EXPECT_EQ(key.error(), error) << text;
  }
  // libsodium 1.0.18 alone would read a byte above 0x7F as "/".
  std::string aliased = base64_encode(std::string("Ed") + std::string(40, '\xff'));
  ASSERT_NE(aliased.find('/'), std::string::npos);
  // The line with its real "/" is accepted, so the refusal below can only come from the one byte
  // that is replaced.
  EXPECT_TRUE(parse_minisign_public_key("untrusted comment: x\n" + aliased));
  // 0xAF is "/" (0x2F) with the top bit set.
  aliased[aliased.find('/')] = '\xaf';
  EXPECT_EQ(parse_minisign_public_key("untrusted comment: x\n" + aliased).error(),
            "the public key line is not valid base64");
  EXPECT_EQ(parse_minisign_public_key_base64("not base64!").error(),
            "the public key is not valid base64");
}

TEST(Minisign, SignatureErrors) {
  // 74 bytes: two for the algorithm, eight for the key id and 64 for the signature.
  const std::string sig = base64_encode(std::string("ED") + std::string(72, 's'));
  const std::string global = line_of(64);
  const auto file = [&](const std::string& a, const std::string& b, const std::string& c,
                        const std::string& d) { return a + "\n" + b + "\n" + c + "\n" + d + "\n"; };
  EXPECT_TRUE(
      parse_minisign_signature(file("untrusted comment: u", sig, "trusted comment: t", global)));
  const std::string four_lines =
      "the signature must have four lines: untrusted comment, signature, trusted comment and "
      "global signature";
  // Some cases are valid up to a late check: line_of(63) is proper base64 and fails on its length
  // alone, "Ee" shows that the algorithm's case counts, and the "=" added to the global line makes
  // a third one where two are right.
  const std::pair<std::string, std::string> cases[] = {
      {"", four_lines},
      {"untrusted comment: u\n" + sig + "\ntrusted comment: t\n", four_lines},
      {file("untrusted comment: u", sig, "trusted comment: t", global) + "x", four_lines},
      {file("untrusted comment: u", sig, "trusted comment: t", global) + "\n", four_lines},
      {file("untrusted: u", sig, "trusted comment: t", global),
       "the signature's first line does not begin with \"untrusted comment: \""},
      {file("untrusted comment: u", "@@@@", "trusted comment: t", global),
       "the signature line is not valid base64"},
      {file("untrusted comment: u", line_of(73), "trusted comment: t", global),
       "the signature line does not hold 74 bytes"},
      {file("untrusted comment: u", base64_encode(std::string("Ee") + std::string(72, 's')),
            "trusted comment: t", global),
       "unsupported signature algorithm (expected \"Ed\" or \"ED\")"},
      {file("untrusted comment: u", sig, "trusted: t", global),
       "the signature's third line does not begin with \"trusted comment: \""},
      {file("untrusted comment: u", sig, "trusted comment: t", global + "="),
       "the global signature line is not valid base64"},
      {file("untrusted comment: u", sig, "trusted comment: t", line_of(63)),
       "the global signature line does not hold 64 bytes"},
  };
  for (const auto& [text, error] : cases) {
    const auto parsed = parse_minisign_signature(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error(), error) << text;
  }
  EXPECT_EQ(parse_minisign_signature_base64("x").error(), "the signature is not valid base64");
}

// Arbitrary bytes never crash the parsers (the sanitiser presets check for over-reads).
TEST(Minisign, ArbitraryInputIsRefusedSafely) {
  // A fixed seed, so that a round that fails can be repeated with the same bytes.
  std::mt19937 random(12345);
  // Drawn as int and converted below, since the standard does not define this distribution for
  // character types.
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 400);
  const MinisignPublicKey key{};
  // Results are discarded: the test asks only that every call returns. Encoding the text first
  // takes it past the outer base64 layer, so the random bytes reach the inner parser as well.
  for (int round = 0; round < 3000; ++round) {
    std::string text(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : text) c = static_cast<char>(byte(random));
    (void)parse_minisign_public_key(text);
    (void)parse_minisign_signature(text);
    (void)parse_minisign_public_key_base64(text);
    (void)minisign_verify_base64(base64_encode(text), base64_encode(text), bytes_of(text));
    // Few random texts get this far, so the direct verification runs only when one happens to
    // parse.
    if (const auto signature = parse_minisign_signature(text)) {
      (void)minisign_verify(key, *signature, bytes_of(text));
    }
  }
}

}  // namespace
}  // namespace qv
