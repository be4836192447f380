// Conformance cases we know we fail, read from a list in tests/data, so that each one is still
// run and reported, and a listed case that starts passing is noticed.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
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
