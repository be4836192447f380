/*
 * Checks how a release manifest's JSON becomes an update offer for the running copy. Parsing
 * yields either a manifest or an exact error text; evaluation then compares versions and, for a
 * newer one, picks the download entry for the platform. Evaluation has three outcomes: an error, a
 * success without an offer, and an offer. The helpers build small manifests around a shared valid
 * download and unwrap results, so that the tables hold little more than the part under test.
 */
#include "shell/update/release_manifest.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "shell/update/update_texts.h"

namespace qv {
namespace {

// ASSERT macros cannot be used in a function that returns a value, so a bad version is recorded as
// a failure and the test goes on with a default one.
SemVer v(const char* text) {
  auto parsed = SemVer::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(SemVer{});
}

// The copy most tests evaluate against. Its last field makes the lookup try "windows-x86_64-nsis"
// before "windows-x86_64".
RunningCopy windows_copy() {
  return RunningCopy{"0.1.9", v("0.1.9"), "windows", "x86_64", "nsis"};
}

// For manifests that must parse. On failure it reports the JSON with the error and returns an
// empty manifest, so later expectations may fail as a consequence of this one.
ReleaseManifest parse(const std::string& json) {
  auto manifest = parse_release_manifest(json);
  EXPECT_TRUE(manifest.has_value()) << json << ": " << (manifest ? "" : manifest.error());
  return manifest.value_or(ReleaseManifest{});
}

// For manifests that must be refused. If one parses after all, the failure is recorded here and
// the empty text returned keeps error() from being called on a success.
std::string error_of(const std::string& json) {
  const auto manifest = parse_release_manifest(json);
  EXPECT_FALSE(manifest.has_value()) << json;
  return manifest ? "" : manifest.error();
}

// A fragment without braces or outer commas, to be spliced into an object; it supplies the
// download that a manifest without "platforms" needs.
constexpr char kTopLevel[] = R"("url":"https://u.example/a.exe","signature":"c2ln")";

// Inserts the version unescaped, so it must not contain quotes or backslashes.
std::string with_version(const std::string& version) {
  return R"({"version":")" + version + R"(",)" + kTopLevel + "}";
}

// Which offered versions count as an update over the running 0.1.9.
TEST(ReleaseManifest, OffersOnlyAStrictlyGreaterVersion) {
  // Leading "v" letters are dropped, however many. Numbers compare as numbers, so 0.1.10 is above
  // 0.1.9, and a pre-release such as 0.1.9-rc.1 is below its release. The last column is left
  // empty for versions that are not offered, where it is not read.
  const struct {
    const char* manifest_version;
    bool offered;
    const char* shown;
  } table[] = {
      {"v0.2.0", true, "0.2.0"},   {"0.2.0", true, "0.2.0"},
      {"vvv0.2.0", true, "0.2.0"}, {"0.1.9", false, ""},
      {"v0.1.9", false, ""},       {"0.1.9-rc.1", false, ""},
      {"0.1.8", false, ""},        {"0.1.9+1", true, "0.1.9+1"},
      {"0.1.10", true, "0.1.10"},  {"1.0.0-alpha", true, "1.0.0-alpha"},
      {"0.0.99", false, ""},
  };
  for (const auto& row : table) {
    const auto result = evaluate_release(parse(with_version(row.manifest_version)), windows_copy());
    // The outer result tells whether evaluation worked, the inner optional whether there is an
    // offer. A version that is not newer is therefore a success with an empty optional, and both
    // layers need checking before the fields are read.
    ASSERT_TRUE(result.has_value()) << row.manifest_version << ": " << result.error();
    ASSERT_EQ(result->has_value(), row.offered) << row.manifest_version;
    if (row.offered) {
      EXPECT_EQ((*result)->version, row.shown);
      EXPECT_EQ((*result)->current_version, "0.1.9");
    }
  }
}

TEST(ReleaseManifest, BuildMetadataIsTheLastTieBreaker) {
  EXPECT_TRUE(is_newer_version(v("0.1.9+1"), v("0.1.9")));
  EXPECT_FALSE(is_newer_version(v("0.1.9"), v("0.1.9+1")));
  EXPECT_TRUE(is_newer_version(v("0.1.9+2"), v("0.1.9+1")));
  EXPECT_TRUE(is_newer_version(v("0.1.9+a"), v("0.1.9+1")));
  EXPECT_FALSE(is_newer_version(v("0.1.9+1"), v("0.1.9+1")));
  EXPECT_FALSE(is_newer_version(v("0.1.9-rc.1+5"), v("0.1.9")));
  EXPECT_TRUE(is_newer_version(v("0.1.10-rc.1"), v("0.1.9+99")));
}

// The top-level download is present but unused because "platforms" exists, so any_platform stays
// empty. Unknown fields are ignored at both levels.
TEST(ReleaseManifest, ReadsTheFields) {
  const ReleaseManifest manifest = parse(R"({
    "version": "v0.2.0", "notes": "Исправления", "pub_date": "2024-05-01T12:00:00.5+03:00",
    "url": "https://u.example/top.exe", "signature": "top", "other": [1, 2, {"x": null}],
    "platforms": {
      "windows-x86_64-nsis": {"url": "https://u.example/a.exe", "signature": "a", "extra": 1},
      "windows-x86_64": {"url": "HTTPS://U.EXAMPLE/b.exe", "signature": "b"}
    }})");
  EXPECT_EQ(manifest.version.to_string(), "0.2.0");
  EXPECT_EQ(manifest.notes, "Исправления");
  EXPECT_EQ(manifest.pub_date, "2024-05-01T12:00:00.5+03:00");
  ASSERT_TRUE(manifest.platforms.has_value());
  EXPECT_FALSE(manifest.any_platform.has_value());
  // The URL is stored in its parsed form, with scheme and host in lower case, not as it was
  // written.
  EXPECT_EQ(manifest.platforms->at("windows-x86_64").url, "https://u.example/b.exe");

  // Both Windows keys match this copy, and the more specific one is tried first, which is why the
  // download is a.exe and not b.exe.
  const auto update = evaluate_release(manifest, windows_copy());
  ASSERT_TRUE(update.has_value() && update->has_value());
  EXPECT_EQ((*update)->version, "0.2.0");
  EXPECT_EQ((*update)->current_version, "0.1.9");
  EXPECT_EQ((*update)->download_url, "https://u.example/a.exe");
  EXPECT_EQ((*update)->signature, "a");
  EXPECT_EQ((*update)->notes, "Исправления");
  EXPECT_EQ((*update)->pub_date, "2024-05-01T12:00:00.5+03:00");
}

// The fallback field has to hold a version too, and its error names the field that was read. When
// "version" is there, the unusable "Release 9" in "name" does no harm.
TEST(ReleaseManifest, NameStandsForVersion) {
  EXPECT_EQ(parse(R"({"name":"v1.2.3",)" + std::string(kTopLevel) + "}").version.to_string(),
            "1.2.3");
  // "version" wins over "name".
  EXPECT_EQ(parse(R"({"name":"Release 9","version":"1.2.3",)" + std::string(kTopLevel) + "}")
                .version.to_string(),
            "1.2.3");
  EXPECT_TRUE(error_of(R"({"name":"Release 9",)" + std::string(kTopLevel) + "}")
                  .starts_with("invalid value for `name`: "));
}

// An explicit null is treated like a missing field. For "platforms" this matters most, since null
// sends the parser back to the top-level url and signature.
TEST(ReleaseManifest, NullAndAbsentOptionalFieldsAreNone) {
  const ReleaseManifest manifest =
      parse(R"({"version":"1.0.0","notes":null,"pub_date":null,"platforms":null,)" +
            std::string(kTopLevel) + "}");
  EXPECT_FALSE(manifest.notes.has_value());
  EXPECT_FALSE(manifest.pub_date.has_value());
  EXPECT_FALSE(manifest.platforms.has_value());
  ASSERT_TRUE(manifest.any_platform.has_value());
  EXPECT_EQ(manifest.any_platform->url, "https://u.example/a.exe");
  EXPECT_EQ(manifest.any_platform->signature, "c2ln");
}

// An accepted date is kept exactly as written, fraction and offset included. The refused ones show
// that a time, a "T" and an offset are all required and that the day must exist in its month, as
// February 30 does not. The empty string is an error as well, unlike null.
TEST(ReleaseManifest, PubDateMustBeRfc3339) {
  for (const char* good : {"2024-05-01T12:00:00Z", "2024-05-01T12:00:00.123-05:30"}) {
    const ReleaseManifest manifest =
        parse(R"({"version":"1.0.0","pub_date":")" + std::string(good) + R"(",)" + kTopLevel + "}");
    EXPECT_EQ(manifest.pub_date, good);
  }
  for (const char* bad : {"2024-05-01", "2024-05-01 12:00:00Z", "yesterday", "",
                          "2024-02-30T12:00:00Z", "2024-05-01T12:00:00"}) {
    const std::string error = error_of(R"({"version":"1.0.0","pub_date":")" + std::string(bad) +
                                       R"(",)" + kTopLevel + "}");
    EXPECT_TRUE(error.starts_with("invalid value for")) << error;
    EXPECT_NE(error.find("pub_date"), std::string::npos) << error;
  }
  EXPECT_EQ(error_of(R"({"version":"1.0.0","pub_date":5,)" + std::string(kTopLevel) + "}"),
            "invalid type for `pub_date`: expected a string");
}

// The texts are compared in full, so rewording a message means changing its row. With url and
// signature both missing, the url is the one reported. Text after the closing brace makes the
// whole input invalid, and neither a capital "V" nor a leading blank is stripped from a version.
// Errors within "platforms" also name the entry's key.
TEST(ReleaseManifest, ErrorTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "the release manifest is not valid JSON"},
      {"{", "the release manifest is not valid JSON"},
      {R"({"version":"1.0.0"} x)", "the release manifest is not valid JSON"},
      {"[]", "the release manifest is not a JSON object"},
      {"\"1.0.0\"", "the release manifest is not a JSON object"},
      {"{}", "missing field `version`"},
      {R"({"version":null})", "missing field `version`"},
      {R"({"version":1})", "invalid type for `version`: expected a string"},
      {R"({"version":"1.0"})",
       "invalid value for `version`: version must have exactly three numbers separated by dots"},
      {R"({"version":"V1.0.0"})", "invalid value for `version`: major version is not a number"},
      {R"({"version":" 1.0.0"})", "invalid value for `version`: major version is not a number"},
      {R"({"version":"1.0.0","notes":["x"]})", "invalid type for `notes`: expected a string"},
      {R"({"version":"1.0.0"})", kManifestUrlMissing},
      {R"({"version":"1.0.0","signature":"s"})", kManifestUrlMissing},
      {R"({"version":"1.0.0","url":null,"signature":"s"})", kManifestUrlMissing},
      {R"({"version":"1.0.0","url":"https://u.example/a"})", kManifestSignatureMissing},
      {R"({"version":"1.0.0","url":"https://u.example/a","signature":null})",
       kManifestSignatureMissing},
      {R"({"version":"1.0.0","url":"/relative","signature":"s"})",
       "invalid value for `url`: not an absolute URL"},
      {R"({"version":"1.0.0","url":7,"signature":"s"})",
       "invalid type for `url`: expected a string"},
      {R"({"version":"1.0.0","url":"https://u.example/a","signature":7})",
       "invalid type for `signature`: expected a string"},
      {R"({"version":"1.0.0","platforms":[]})", "invalid type for `platforms`: expected an object"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":"x"}})",
       "invalid type for `platforms` entry `linux-x86_64`: expected an object"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
       "missing field `url` in `platforms` entry `linux-x86_64`"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://u.example/a"}}})",
       "missing field `signature` in `platforms` entry `linux-x86_64`"},
      {R"({"version":"1.0.0","platforms":{"k":{"url":"nope","signature":"s"}}})",
       "invalid value for `url` in `platforms` entry `k`: not an absolute URL"},
      {R"({"version":"1.0.0","platforms":{"k":{"url":"https://u.example/a","signature":1}}})",
       "invalid type for `signature` in `platforms` entry `k`: expected a string"},
  };
  for (const auto& [json, error] : cases) EXPECT_EQ(error_of(json), error) << json;
}

// The top level and the entry carry different urls and signatures, so the expectations show that
// both values come from the same place.
TEST(ReleaseManifest, PlatformsTakePrecedenceOverTheTopLevelUrl) {
  const ReleaseManifest manifest = parse(R"({"version":"0.2.0",)" + std::string(kTopLevel) +
                                         R"(,"platforms":{"windows-x86_64":{
      "url":"https://u.example/platform.exe","signature":"p"}}})");
  const auto update = evaluate_release(manifest, windows_copy());
  ASSERT_TRUE(update.has_value() && update->has_value());
  EXPECT_EQ((*update)->download_url, "https://u.example/platform.exe");
  EXPECT_EQ((*update)->signature, "p");
  // With "platforms" present, the top-level fields are neither needed nor checked.
  EXPECT_TRUE(parse_release_manifest(R"({"version":"0.2.0","url":5,"platforms":{}})"));
}

TEST(ReleaseManifest, PlatformKeysAndTheirOrder) {
  // The more specific key comes first. An installer kind of "unknown" or an empty one adds no key
  // of its own, so just the plain platform key is left.
  EXPECT_EQ(release_platform_keys("windows", "x86_64", "nsis"),
            (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
  EXPECT_EQ(release_platform_keys("linux", "x86_64", "deb"),
            (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));
  EXPECT_EQ(release_platform_keys("windows", "x86_64", "unknown"),
            (std::vector<std::string>{"windows-x86_64"}));
  EXPECT_EQ(release_platform_keys("windows", "x86_64", ""),
            (std::vector<std::string>{"windows-x86_64"}));

  const ReleaseManifest both = parse(R"({"version":"0.2.0","platforms":{
      "windows-x86_64":{"url":"https://u.example/plain.exe","signature":"plain"},
      "windows-x86_64-nsis":{"url":"https://u.example/nsis.exe","signature":"nsis"},
      "windows-x86_64-msi":{"url":"https://u.example/x.msi","signature":"msi"}}})");
  // The entries stand in the JSON in another order than the lookup, so the choice follows the key
  // list. "deb" has no Windows entry here and falls back to the plain one.
  EXPECT_EQ(select_release_platform(both, "windows", "x86_64", "nsis")->signature, "nsis");
  EXPECT_EQ(select_release_platform(both, "windows", "x86_64", "msi")->signature, "msi");
  EXPECT_EQ(select_release_platform(both, "windows", "x86_64", "unknown")->signature, "plain");
  EXPECT_EQ(select_release_platform(both, "windows", "x86_64", "deb")->signature, "plain");
}

TEST(ReleaseManifest, NoEntryForThisPlatformNamesTheKeysTried) {
  const ReleaseManifest manifest = parse(R"({"version":"0.2.0","platforms":{
      "linux-x86_64":{"url":"https://u.example/a.deb","signature":"s"}}})");
  const auto update = evaluate_release(manifest, windows_copy());
  ASSERT_FALSE(update.has_value());
  // The message lists the keys in the order they were tried, quoted as in JSON, so the text
  // depends on the running copy.
  EXPECT_EQ(update.error(),
            "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were "
            "found in the response `platforms` object");
  const auto unknown = select_release_platform(manifest, "windows", "x86_64", "unknown");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(unknown.error().starts_with("None of the fallback platforms"));
  EXPECT_NE(unknown.error().find("[\"windows-x86_64\"]"), std::string::npos);

  // Not newer: nothing, whatever the platforms say.
  const ReleaseManifest old = parse(R"({"version":"0.1.9","platforms":{}})");
  // The version is compared before any entry is looked up; otherwise the empty "platforms" object
  // would turn "no update" into an error.
  const auto none = evaluate_release(old, windows_copy());
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

// The loop has no expectations: it passes if no input crashes or hangs the parser or the
// evaluation. The fixed seed makes the generator give the same sequence on each run, so a failing
// round can be repeated.
TEST(ReleaseManifest, ArbitraryInputIsRefusedSafely) {
  std::mt19937 random(99);
  const std::string seed =
      R"({"version":"v0.2.0","pub_date":"2024-05-01T12:00:00Z",)"
      R"("platforms":{"windows-x86_64":{"url":"https://a.b/c","signature":"s"}}})";
  for (int round = 0; round < 5000; ++round) {
    std::string text = seed;
    // One to four bytes are overwritten with arbitrary values, which may break the UTF-8 as well
    // as the JSON. The text stays mostly intact, so changes can reach the checks behind the JSON
    // syntax.
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      text[random() % text.size()] = static_cast<char>(random());
    }
    if (const auto manifest = parse_release_manifest(text)) {
      (void)evaluate_release(*manifest, windows_copy());
    }
  }
  // Deep nesting.
  const std::string deep =
      R"({"version":"1.0.0","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // The 100000 nested arrays sit in an unknown field and are well-formed, so the input must get
  // past the JSON stage and fail just for its missing url. A parser that recursed for each level
  // could run out of stack here.
  EXPECT_EQ(error_of(deep), kManifestUrlMissing);
}

}  // namespace
}  // namespace qv
