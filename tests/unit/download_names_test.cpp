/*
 * Checks, from one table, how numbered_file_name puts a number into a file name.
 */
#include "platform/download_names.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace qv::platform {
namespace {

struct Case {
  std::string_view name;
  unsigned number;
  std::string_view numbered;
};

TEST(NumberedFileName, TheNumberGoesBeforeTheLastSuffix) {
  // Zero leaves the name alone. A leading dot starts no suffix, so ".hidden" gets its number at
  // the end, while a final dot counts as one: "trailing (1).".
  const std::vector<Case> cases = {
      {"export.csv", 0, "export.csv"},
      {"export.csv", 1, "export (1).csv"},
      {"export.csv", 12, "export (12).csv"},
      {"report.pdf.desktop.txt", 2, "report.pdf.desktop (2).txt"},
      {"archive.tar.gz", 1, "archive.tar (1).gz"},
      {"README", 3, "README (3)"},
      {".hidden", 1, ".hidden (1)"},
      {"trailing.", 1, "trailing (1)."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numbered_file_name(c.name, c.number), c.numbered) << c.name << " " << c.number;
  }
}

}  // namespace
}  // namespace qv::platform
