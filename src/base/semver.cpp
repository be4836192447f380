/*
 * Turns version text into a SemVer and orders two of them. Parsing cuts the text from the back:
 * build metadata, then the pre-release, then the three numbers; the first piece that fails ends it
 * with its own failure text. Both orderings share compare_identifiers: compare_precedence applies
 * it to the pre-release lists, and compare_with_build calls compare_precedence first and then
 * applies it to the build lists.
 */
#include "base/semver.h"

#include <algorithm>
#include <charconv>

namespace qv {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// True for an empty string too, which is why parse_core_number tests for emptiness first.
bool all_digits(std::string_view s) {
  return std::ranges::all_of(s, is_digit);
}

Result<std::uint64_t> parse_core_number(std::string_view text, std::string_view what) {
  if (text.empty() || !all_digits(text)) {
    return fail(std::string(what) + " version is not a number");
  }
  if (text.size() > 1 && text.front() == '0') {
    return fail(std::string(what) + " version has a leading zero");
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The digits were checked above, so what fails here is overflow: 18446744073709551615 still
  // fits, one more does not.
  if (ec != std::errc{} || end != text.data() + text.size()) {
    return fail(std::string(what) + " version is too large");
  }
  return value;
}

// Splits at dots and keeps each identifier's spelling. With numeric_strict, as for pre-releases,
// "01" fails while "0" and "0a" pass; without it, as for build metadata, "01" is kept.
Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool numeric_strict,
                                                   std::string_view what) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view id =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return fail("empty " + std::string(what) + " identifier");
    if (!std::ranges::all_of(id, is_identifier_char)) {
      return fail("invalid character in " + std::string(what) + " identifier");
    }
    if (numeric_strict && id.size() > 1 && id.front() == '0' && all_digits(id)) {
      return fail("numeric " + std::string(what) + " identifier has a leading zero");
    }
    out.emplace_back(id);
    // After a trailing dot the loop runs once more, finds an empty identifier and fails.
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

// Digit strings of any length compared by value; leading zeros (allowed in build metadata)
// do not count.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  const auto strip = [](std::string_view s) {
    const std::size_t nz = s.find_first_not_of('0');
    return nz == std::string_view::npos ? std::string_view{} : s.substr(nz);
  };
  a = strip(a);
  b = strip(b);
  // Without leading zeros the longer string is the larger number, and equal lengths compare as
  // text: "007" against "10" becomes "7" against "10", so less. Nothing is converted, so nothing
  // can overflow.
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

// The first unequal pair decides, so "alpha.2" ranks below "alpha.10"; if there is none, the
// shorter list ranks lower, as "alpha" does below "alpha.1".
std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool a_num = all_digits(a[i]);
    const bool b_num = all_digits(b[i]);
    std::strong_ordering order = std::strong_ordering::equal;
    if (a_num && b_num) {
      order = compare_numeric(a[i], b[i]);
    } else if (a_num != b_num) {
      order = a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = a[i].compare(b[i]) <=> 0;  // ASCII order
    }
    if (order != 0) return order;
  }
  return a.size() <=> b.size();
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view rest = text;

  // Build metadata must come off first because it may contain '-': in "1.0.0+a-b" an earlier
  // search for '-' would find a pre-release that is not there. A second '+' stays in the build
  // text and fails as an invalid character.
  const std::size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    auto build = parse_identifiers(rest.substr(plus + 1), false, "build metadata");
    if (!build) return fail(build.error());
    v.build = std::move(*build);
    rest = rest.substr(0, plus);
  }
  const std::size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    auto pre = parse_identifiers(rest.substr(dash + 1), true, "pre-release");
    if (!pre) return fail(pre.error());
    v.pre_release = std::move(*pre);
    rest = rest.substr(0, dash);
  }

  const std::size_t dot1 = rest.find('.');
  // With no first dot, dot2 becomes npos as well, so the test below catches both too few dots and
  // too many.
  const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : rest.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || rest.find('.', dot2 + 1) != std::string_view::npos) {
    return fail("version must have exactly three numbers separated by dots");
  }
  auto major = parse_core_number(rest.substr(0, dot1), "major");
  if (!major) return fail(major.error());
  auto minor = parse_core_number(rest.substr(dot1 + 1, dot2 - dot1 - 1), "minor");
  if (!minor) return fail(minor.error());
  auto patch = parse_core_number(rest.substr(dot2 + 1), "patch");
  if (!patch) return fail(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string SemVer::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  const auto append = [&out](char lead, const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      out += i == 0 ? lead : '.';
      out += ids[i];
    }
  };
  append('-', pre_release);
  append('+', build);
  return out;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A version without pre-release ranks above one with.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // Here the lists are both empty, which compares equal, or both filled.
  return compare_identifiers(a.pre_release, b.pre_release);
}

std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b) {
  if (auto c = compare_precedence(a, b); c != 0) return c;
  if (auto c = compare_identifiers(a.build, b.build); c != 0) return c;
  // Same value, different spelling: fall back to the text so that only equal versions tie.
  for (std::size_t i = 0; i < a.build.size(); ++i) {
    // The lists have equal length here, since compare_identifiers found them equal, so the index
    // is valid for both.
    if (auto c = a.build[i].compare(b.build[i]) <=> 0; c != 0) return c;
  }
  return std::strong_ordering::equal;
}

}  // namespace qv
