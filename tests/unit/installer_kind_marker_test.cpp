/*
 * Tests reading and writing a marker of fixed size, embedded in a program's bytes, that names an
 * installer kind. Small byte vectors cover the format and the refusals. The test program's own
 * file covers real use: a copy is rewritten to say "deb" and started with QV_EXPECT_INSTALLER_KIND
 * set, and the tests that read this variable then expect "deb" instead of "unknown".
 */
#include "shell/update/installer_kind_marker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_tools.h"
#include "test_process.h"

namespace qv {
namespace {

// Built from the marker at run time: this file must not spell the prefix out, or the test
// program would hold it twice.
std::vector<unsigned char> marker_bytes(std::string_view kind) {
  std::vector<unsigned char> out;
  for (const char c : installer_kind_marker_prefix()) out.push_back(static_cast<unsigned char>(c));
  out.insert(out.end(), kind.begin(), kind.end());
  // Fills the rest of the field with NULs. An empty kind leaves the whole field NUL, which reads
  // back as "unknown".
  out.resize(kInstallerKindMarkerSize, 0);
  return out;
}

// Puts the marker at offset 100 between two different fillings, so a write that lands elsewhere or
// spills over shows up when whole files are compared.
std::vector<unsigned char> file_with(const std::vector<unsigned char>& marker) {
  std::vector<unsigned char> file(100, 0xAA);
  file.insert(file.end(), marker.begin(), marker.end());
  file.insert(file.end(), 50, 0x55);
  return file;
}

// A file that cannot be opened gives an empty vector, not an error, so callers have to check for
// that.
std::vector<unsigned char> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  return {s.begin(), s.end()};
}

TEST(InstallerKindMarker, IsTwentySevenBytesWithARecognisablePrefix) {
  EXPECT_EQ(kInstallerKindMarkerSize, 27u);
  const std::string prefix = installer_kind_marker_prefix();
  EXPECT_EQ(prefix.size(), kInstallerKindPrefixSize);
  EXPECT_EQ(prefix.find('\0'), std::string::npos);
}

// Also run, in a rewritten copy of this program, by WrittenIntoACopyOfTheProgram.
TEST(InstallerKindMarker, ReportsTheRunningCopysKind) {
  const char* expected = std::getenv("QV_EXPECT_INSTALLER_KIND");
  EXPECT_EQ(installer_kind_marker(), expected ? expected : "unknown");
}

TEST(InstallerKindMarker, TheProgramFileHoldsExactlyOneMarker) {
  // Reads the program from disk, where a second well-formed marker anywhere in the file would make
  // this fail.
  const auto kind = read_installer_kind_marker(read_file(testing::own_executable_path()));
  ASSERT_TRUE(kind.has_value()) << kind.error();
  const char* expected = std::getenv("QV_EXPECT_INSTALLER_KIND");
  EXPECT_EQ(*kind, expected ? expected : "unknown");
}

// The real test of the design: the kind is read from the file's data at run time, not folded
// into the code at compile time.
TEST(InstallerKindMarker, WrittenIntoACopyOfTheProgram) {
  // The copy is started with a filter that matches this test too; without the skip each copy would
  // make and start another.
  if (std::getenv("QV_EXPECT_INSTALLER_KIND")) {
    GTEST_SKIP() << "already the copy";
  }
  auto program = read_file(testing::own_executable_path());
  ASSERT_FALSE(program.empty());
  // Changes only the bytes in memory; the running program's file stays as it is.
  const auto offset = write_installer_kind_marker(program, "deb");
  ASSERT_TRUE(offset.has_value()) << offset.error();
  EXPECT_EQ(read_installer_kind_marker(program), "deb");

  const auto dir = testing::make_temporary_directory("qv-marker-");
  ASSERT_FALSE(dir.empty());
  // Keeps the extension, since Windows needs .exe to treat the copy as a program.
  const auto copy = dir / ("copy" + testing::own_executable_path().extension().string());
  {
    // The stream lives in its own block so that it is flushed and closed before the copy starts;
    // Linux refuses to run a file that is still open for writing.
    std::ofstream out(copy, std::ios::binary);
    out.write(reinterpret_cast<const char*>(program.data()),
              static_cast<std::streamsize>(program.size()));
  }
  // A file made by a stream has no execute permission on POSIX systems, so it is added here.
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
  testing::RunOptions options;
  options.environment = {{"QV_EXPECT_INSTALLER_KIND", "deb"}};
  const int status =
      testing::run_program(copy.string(), {"--gtest_filter=InstallerKindMarker.*"}, options);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(status, 0) << "the rewritten copy did not report \"deb\"";
}

TEST(InstallerKindMarker, ReadAndWriteInFileBytes) {
  auto file = file_with(marker_bytes(""));
  EXPECT_EQ(read_installer_kind_marker(file), "unknown");
  const auto offset = write_installer_kind_marker(file, "nsis");
  ASSERT_TRUE(offset.has_value()) << offset.error();
  EXPECT_EQ(*offset, 100u);
  EXPECT_EQ(read_installer_kind_marker(file), "nsis");
  // Comparing the whole file shows that the bytes around the marker were not touched.
  EXPECT_EQ(file, file_with(marker_bytes("nsis")));
  // Rewritten again, shorter: the rest is NUL again.
  ASSERT_TRUE(write_installer_kind_marker(file, "msi").has_value());
  EXPECT_EQ(file, file_with(marker_bytes("msi")));
  ASSERT_TRUE(write_installer_kind_marker(file, "appimage123").has_value());  // 11 characters
  EXPECT_EQ(read_installer_kind_marker(file), "appimage123");
}

TEST(InstallerKindMarker, RefusesBadKindsAndAmbiguousFiles) {
  auto file = file_with(marker_bytes(""));
  const auto original = file;
  // "appimage1234" has 12 characters, one too many; "deb\n" is short enough but fails on its line
  // break.
  for (const char* bad : {"", "NSIS", "n sis", "appimage1234", "deb\n", "ü"}) {
    const auto result = write_installer_kind_marker(file, bad);
    ASSERT_FALSE(result.has_value()) << bad;
    EXPECT_EQ(result.error(), "an installer kind is 1 to 11 lower-case ASCII letters and digits");
  }
  EXPECT_EQ(file, original);

  std::vector<unsigned char> none(500, 0);
  EXPECT_EQ(read_installer_kind_marker(none).error(), "no installer kind marker found");
  EXPECT_EQ(write_installer_kind_marker(none, "deb").error(), "no installer kind marker found");

  auto twice = file_with(marker_bytes("nsis"));
  const auto second = marker_bytes("");
  // The second marker has an empty kind and still counts, so the file is ambiguous. Writing is
  // refused as well and leaves the bytes unchanged.
  twice.insert(twice.end(), second.begin(), second.end());
  EXPECT_EQ(read_installer_kind_marker(twice).error(), "more than one installer kind marker found");
  const auto before = twice;
  EXPECT_FALSE(write_installer_kind_marker(twice, "deb").has_value());
  EXPECT_EQ(twice, before);

  // A prefix not followed by a well-formed field is not a marker.
  auto garbage = marker_bytes("");
  garbage[kInstallerKindPrefixSize] = 'X';
  EXPECT_FALSE(read_installer_kind_marker(garbage).has_value());
  auto gap = marker_bytes("ab");
  // The field now holds "ab", three NULs and then "c"; only NULs may follow the kind.
  gap[kInstallerKindPrefixSize + 5] = 'c';  // text after the NUL padding
  EXPECT_FALSE(read_installer_kind_marker(gap).has_value());
  auto cut = marker_bytes("");
  // The data ends one byte before the marker does, so a reader has to check the remaining length
  // before it accepts a prefix.
  cut.pop_back();
  EXPECT_FALSE(read_installer_kind_marker(cut).has_value());
  // The one well-formed marker among prefixes that are not.
  auto mixed = garbage;
  const auto good = marker_bytes("deb");
  mixed.insert(mixed.end(), good.begin(), good.end());
  // The malformed candidate comes first and is passed over: only well-formed markers count towards
  // "more than one".
  EXPECT_EQ(read_installer_kind_marker(mixed), "deb");
}

}  // namespace
}  // namespace qv
