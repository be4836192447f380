// Conformance cases we know we fail, read from a list in tests/data, so that each one is still
// run and reported, and a listed case that starts passing is noticed.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::testing {

struct KnownFailure {
  std::string file;
  std::size_t index = 0;
  std::string input;  // the case's input, to catch a list that no longer fits its data file
  std::string reason;
};

// One case a line: data file, index in that file's top-level array, the input as a JSON string,
// reason; fields separated by tabs. Lines starting with "#" and blank lines are ignored.
inline std::map<std::pair<std::string, std::size_t>, KnownFailure> load_known_failures(
    const std::string& path) {
  std::map<std::pair<std::string, std::size_t>, KnownFailure> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
      const auto tab = line.find('\t', start);
      if (tab == std::string::npos) break;
      fields.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    if (fields.size() != 3) {
      ADD_FAILURE() << path << ": malformed line: " << line;
      continue;
    }
    KnownFailure entry;
    entry.file = fields[0];
    entry.index = std::stoul(fields[1]);
    entry.input = nlohmann::json::parse(fields[2]).get<std::string>();
    entry.reason = line.substr(start);
    out.emplace(std::pair(entry.file, entry.index), std::move(entry));
  }
  return out;
}

// Code points whose handling is a known gap: a case that holds one and expects a result is a known
// failure with the entry's reason.
struct KnownCodePoints {
  char32_t first = 0;
  char32_t last = 0;
  std::string reason;
};

// One range a line: first and last code point as "U+" and hex, reason; fields separated by tabs.
// Lines starting with "#" and blank lines are ignored.
inline std::vector<KnownCodePoints> load_known_code_points(const std::string& path) {
  std::vector<KnownCodePoints> out;
  std::ifstream in(path);
  std::string line;
  const auto code_point = [](const std::string& field) -> std::optional<char32_t> {
    if (field.size() < 6 || !field.starts_with("U+")) return std::nullopt;
    std::size_t used = 0;
    const unsigned long value = std::stoul(field.substr(2), &used, 16);
    if (used != field.size() - 2 || value > 0x10FFFF) return std::nullopt;
    return static_cast<char32_t>(value);
  };
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#') continue;
    const auto tab1 = line.find('\t');
    const auto tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) {
      ADD_FAILURE() << path << ": malformed line: " << line;
      continue;
    }
    const auto first = code_point(line.substr(0, tab1));
    const auto last = code_point(line.substr(tab1 + 1, tab2 - tab1 - 1));
    if (!first || !last || *last < *first) {
      ADD_FAILURE() << path << ": malformed line: " << line;
      continue;
    }
    out.push_back({*first, *last, line.substr(tab2 + 1)});
  }
  return out;
}

// Ends the current test: a plain failure for each mismatch of an unlisted case; for a listed case
// a skip that names the reason, or a failure if the case passes now.
inline void report_outcome(const std::vector<std::string>& mismatches, const KnownFailure* known) {
  if (known == nullptr) {
    for (const auto& mismatch : mismatches) ADD_FAILURE() << mismatch;
    return;
  }
  if (mismatches.empty()) {
    FAIL() << "listed as a known failure but passes now; remove it from the list (reason given: "
           << known->reason << ")";
  }
  std::string detail;
  for (const auto& mismatch : mismatches) detail += "\n  " + mismatch;
  GTEST_SKIP() << "known failure: " << known->reason << detail;
}

}  // namespace qv::testing
