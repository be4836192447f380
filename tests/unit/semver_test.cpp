/*
 * Checks the version parser and the two orderings built on it. compare_precedence follows the
 * Semantic Versioning rules and ignores build metadata, while compare_with_build uses that
 * metadata to break ties. The ordering tests parse their operands through v(), so they rely on the
 * parser working.
 */
#include "base/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

// A bad literal is reported with its parse error and replaced by a default version, so the
// remaining comparisons still run.
SemVer v(const char* text) {
  auto parsed = SemVer::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed ? "" : parsed.error());
  return parsed.value_or(SemVer{});
}

TEST(SemVerParse, AcceptsValidVersionsAndPrintsThemBack) {
  // Each text must come back unchanged, so leading zeros in build metadata ("001") survive.
  // 18446744073709551615 is the largest unsigned 64-bit number. The long pre-release number is
  // larger still and is accepted, because that limit applies only to the three main numbers.
  const char* valid[] = {
      "0.0.0",
      "0.1.9",
      "1.2.3",
      "10.20.30",
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-0.3.7",
      "1.0.0-x.7.z.92",
      "1.0.0-x-y-z.--",
      "1.0.0-0a",  // alphanumeric: a leading zero is fine
      "1.0.0-alpha+001",
      "1.0.0+20130313144700",
      "1.0.0-beta+exp.sha.5114f85",
      "1.0.0+21AF26D3----117B344092BD",
      "18446744073709551615.0.0",
      "1.0.0-99999999999999999999999",
  };
  for (const char* text : valid) {
    auto parsed = SemVer::parse(text);
    ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
    EXPECT_EQ(parsed->to_string(), text);
  }
}

TEST(SemVerParse, SplitsIntoParts) {
  const SemVer parsed = v("1.22.333-rc.1+build.007");
  EXPECT_EQ(parsed.major, 1u);
  EXPECT_EQ(parsed.minor, 22u);
  EXPECT_EQ(parsed.patch, 333u);
  EXPECT_EQ(parsed.pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(parsed.build, (std::vector<std::string>{"build", "007"}));
}

TEST(SemVerParse, RefusesInvalidText) {
  // The last entry is one above the largest 64-bit number and must be refused rather than wrap
  // round to 0. Leading zeros are refused in the main numbers and in numeric pre-release parts. A
  // leading "v" is refused here as well; reading a release manifest is what drops it.
  const char* invalid[] = {
      "",
      "1",
      "1.2",
      "1.2.3.4",
      "1..3",
      "01.1.1",
      "1.01.1",
      "1.1.01",
      "1.2.3-01",
      "1.2.3-alpha.01",
      "1.2.3-",
      "1.2.3+",
      "1.2.3-a..b",
      "1.2.3+a..b",
      "1.2.3-a.",
      "v1.2.3",
      " 1.2.3",
      "1.2.3 ",
      "1.2.3-a b",
      "1.2.3-\xC3\xA9",
      "1.2.3+a_b",
      "-1.2.3",
      "1.2.-3",
      "1.2.3a",
      "a.b.c",
      "+1.2.3",
      "18446744073709551616.0.0",
  };
  for (const char* text : invalid) {
    EXPECT_FALSE(SemVer::parse(text).has_value()) << testing::PrintToString(std::string(text));
  }
}

TEST(SemVerPrecedence, FollowsTheStandardsExampleChain) {
  const std::vector<SemVer> ordered = {
      v("1.0.0-alpha"), v("1.0.0-alpha.1"), v("1.0.0-alpha.beta"),
      v("1.0.0-beta"),  v("1.0.0-beta.2"),  v("1.0.0-beta.11"),
      v("1.0.0-rc.1"),  v("1.0.0"),         v("2.0.0"),
      v("2.1.0"),       v("2.1.1"),         v("10.0.0"),
  };
  // Compares every pair in both directions and each version with itself, so the order of the
  // indexes is the expected answer.
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    for (std::size_t j = 0; j < ordered.size(); ++j) {
      EXPECT_EQ(compare_precedence(ordered[i], ordered[j]), i <=> j)
          << ordered[i].to_string() << " vs " << ordered[j].to_string();
      // None of these versions has build metadata, so both orderings must agree.
      EXPECT_EQ(compare_with_build(ordered[i], ordered[j]), i <=> j);
    }
  }
}

TEST(SemVerPrecedence, ComparesNumericIdentifiersByValueAndIgnoresBuild) {
  // The left number does not fit in 64 bits, yet it must still compare by value.
  EXPECT_EQ(compare_precedence(v("1.0.0-99999999999999999999999"), v("1.0.0-9")),
            std::strong_ordering::greater);
  // A numeric identifier ranks below an alphanumeric one, however large it is.
  EXPECT_EQ(compare_precedence(v("1.0.0-999"), v("1.0.0-a")), std::strong_ordering::less);
  EXPECT_EQ(compare_precedence(v("1.0.0-B"), v("1.0.0-a")), std::strong_ordering::less);  // ASCII
  EXPECT_EQ(compare_precedence(v("1.0.0+a"), v("1.0.0+b")), std::strong_ordering::equal);
  EXPECT_EQ(compare_precedence(v("1.0.0+a"), v("1.0.0")), std::strong_ordering::equal);
}

TEST(SemVerCompareWithBuild, BreaksPrecedenceTiesByBuildMetadata) {
  // Ascending; all of equal precedence except where the pre-release differs.
  const std::vector<SemVer> ordered = {
      v("0.1.9-rc.1+zzz"), v("0.1.9"),       v("0.1.9+1"),       v("0.1.9+2"),   v("0.1.9+10"),
      v("0.1.9+10.1"),     v("0.1.9+build"), v("0.1.9+build.1"), v("0.1.9+x-y"),
  };
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    for (std::size_t j = 0; j < ordered.size(); ++j) {
      EXPECT_EQ(compare_with_build(ordered[i], ordered[j]), i <=> j)
          << ordered[i].to_string() << " vs " << ordered[j].to_string();
    }
  }
}

TEST(SemVerCompareWithBuild, OrdersEqualValuesOfDifferentSpellingConsistently) {
  // "01" and "1" have the same numeric value but are different versions, so the ordering must not
  // call them equal. Which one comes first is left open.
  const SemVer a = v("1.0.0+01");
  const SemVer b = v("1.0.0+1");
  EXPECT_NE(a, b);
  EXPECT_NE(compare_with_build(a, b), std::strong_ordering::equal);
  // Comparing 0 with an ordering reverses it, so this requires that swapping the operands swaps
  // the answer.
  EXPECT_EQ(compare_with_build(a, b), 0 <=> compare_with_build(b, a));
}

TEST(SemVerCompareWithBuild, DecidesWhatCountsAsANewerRelease) {
  const SemVer running = v("0.1.9");
  const std::pair<const char*, bool> offered[] = {
      {"0.2.0", true},  {"0.1.10", true}, {"1.0.0", true},       {"0.1.9+1", true},
      {"0.1.9", false}, {"0.1.8", false}, {"0.1.9-rc.1", false}, {"0.1.9-rc.1+5", false},
  };
  for (const auto& [text, newer] : offered) {
    // Strictly greater, so the running version itself is not newer.
    EXPECT_EQ(compare_with_build(v(text), running) > 0, newer) << text;
  }
}

}  // namespace
}  // namespace qv
