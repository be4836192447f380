// Semantic versions (SemVer 2.0.0): strict parsing, precedence, and a total order that also
// ranks build metadata, for deciding whether an offered release is newer.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
  std::vector<std::string> build;        // dot-separated identifiers after "+"

  // The whole text must be a version: no leading "v", no surrounding blanks, no leading zeros
  // in numeric identifiers, no empty identifiers.
  static Result<SemVer> parse(std::string_view text);

  std::string to_string() const;

  // Equal in every part, build metadata included.
  bool operator==(const SemVer&) const = default;
};

// Precedence as SemVer 2.0.0 defines it: build metadata is ignored.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

// Precedence, then build metadata as the last tie-breaker: no build metadata ranks lowest, and
// build identifiers compare as pre-release identifiers do (numeric ones by value, below
// alphanumeric ones; a shorter list that is a prefix ranks lower). Identifiers of equal value
// but different spelling ("01" and "1") are ordered by their text, so the order stays total and
// agrees with ==.
std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b);

}  // namespace qv
