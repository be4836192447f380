/*
 * Checks zip_entries and zip_extract against archives that ZipWriter builds in memory. A test
 * lists an archive first, then passes the same bytes and a listed entry to zip_extract together
 * with a limit on the output size. Damage comes in either through an edited copy of the entry or
 * through changed archive bytes, so extraction and directory parsing are both reached.
 */
#include "base/zip_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "zip_writer.h"

namespace qv {
namespace {

using testing::ZipWriter;

std::string text_of(const std::vector<unsigned char>& bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST(ZipReader, ListsAndExtractsStoredAndDeflatedEntries) {
  const std::string big(100000, 'q');
  ZipWriter zip;
  zip.add("dir/", "", false);
  zip.add("a.txt", "stored text", false);
  zip.add("b.bin", big, true);
  zip.add("empty", "", true);
  // The comment pushes the end record away from the last 22 bytes, so the reader has to look for
  // it.
  const auto archive = zip.finish("archive comment");

  const auto entries = zip_entries(archive);
  ASSERT_TRUE(entries.has_value()) << entries.error();
  ASSERT_EQ(entries->size(), 4u);
  EXPECT_EQ((*entries)[0].name, "dir/");
  EXPECT_TRUE((*entries)[0].is_directory());
  EXPECT_EQ((*entries)[1].name, "a.txt");
  EXPECT_EQ((*entries)[1].method, 0);
  EXPECT_EQ((*entries)[2].method, 8);
  // One repeated letter shrinks from 100000 bytes to under 1000 only if it really was deflated.
  EXPECT_LT((*entries)[2].compressed_size, 1000u);

  const auto a = zip_extract(archive, (*entries)[1], 1000);
  ASSERT_TRUE(a.has_value()) << a.error();
  EXPECT_EQ(text_of(*a), "stored text");
  const auto b = zip_extract(archive, (*entries)[2], big.size());
  ASSERT_TRUE(b.has_value()) << b.error();
  EXPECT_EQ(text_of(*b), big);
  // Even an empty entry has a few deflated bytes; the limit counts output, so 0 is enough.
  const auto empty = zip_extract(archive, (*entries)[3], 0);
  ASSERT_TRUE(empty.has_value()) << empty.error();
  EXPECT_TRUE(empty->empty());

  // The limit is inclusive: exactly 100000 passed above, 99999 is refused.
  const auto too_big = zip_extract(archive, (*entries)[2], big.size() - 1);
  ASSERT_FALSE(too_big.has_value());
  EXPECT_EQ(too_big.error(), "ZIP entry too large");
}

TEST(ZipReader, AnEmptyArchiveHasNoEntries) {
  const auto archive = ZipWriter().finish();
  // With no entries only the end record is left: 4 + 4 * 2 + 2 * 4 + 2 = 22 bytes.
  ASSERT_EQ(archive.size(), 22u);
  const auto entries = zip_entries(archive);
  ASSERT_TRUE(entries.has_value()) << entries.error();
  EXPECT_TRUE(entries->empty());
}

TEST(ZipReader, RefusesDamage) {
  ZipWriter zip;
  zip.add("a.exe", std::string(5000, 'x') + "tail", true);
  const auto archive = zip.finish();
  const auto entries = zip_entries(archive);
  ASSERT_TRUE(entries.has_value());
  // Each case below changes one field in its own copy, so the archive stays intact and the refusal
  // comes from that field.
  const ZipEntry entry = (*entries)[0];

  auto wrong_crc = entry;
  wrong_crc.crc32 ^= 1;
  EXPECT_EQ(zip_extract(archive, wrong_crc, 1 << 20).error(),
            "invalid ZIP archive: CRC-32 mismatch");
  auto wrong_size = entry;
  // Claims 5005 bytes where the data inflates to 5004.
  wrong_size.uncompressed_size += 1;
  EXPECT_FALSE(zip_extract(archive, wrong_size, 1 << 20).has_value());
  auto encrypted = entry;
  encrypted.flags |= 1;
  EXPECT_EQ(zip_extract(archive, encrypted, 1 << 20).error(),
            "encrypted ZIP entries are not supported");
  auto method = entry;
  method.method = 12;
  EXPECT_EQ(zip_extract(archive, method, 1 << 20).error(), "unsupported ZIP compression method 12");
  auto outside = entry;
  // An offset equal to the archive's size leaves no byte for a local header.
  outside.local_header_offset = static_cast<std::uint32_t>(archive.size());
  EXPECT_EQ(zip_extract(archive, outside, 1 << 20).error(),
            "invalid ZIP archive: bad local header");
  auto long_data = entry;
  // The data starts at 30 + 5 = 35, and in 32 bits 35 + 0xFFFFFFF0 wraps to 19, which would look
  // like an end inside the archive.
  long_data.compressed_size = 0xFFFFFFF0;
  EXPECT_FALSE(zip_extract(archive, long_data, 1 << 20).has_value());

  auto trailing = archive;
  // The end record announces no comment, so a byte after it contradicts the record.
  trailing.push_back(0);
  EXPECT_FALSE(zip_entries(trailing).has_value());
  EXPECT_EQ(zip_entries(std::vector<unsigned char>{'P', 'K', 3, 4}).error(),
            "not a ZIP archive: too short");
}

// Every truncation and every single-byte change either fails or extracts without crashing (the
// sanitiser presets check for over-reads).
TEST(ZipReader, SurvivesTruncationAndCorruption) {
  ZipWriter zip;
  zip.add("first.txt", "hello hello hello hello", true);
  zip.add("second.msi", std::string(300, 'm'), false);
  const auto archive = zip.finish();
  // The end record comes last, so each cut, from 0 bytes to one short of the whole, damages or
  // removes it.
  for (std::size_t n = 0; n < archive.size(); ++n) {
    const std::vector<unsigned char> cut(archive.begin(),
                                         archive.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(zip_entries(cut).has_value()) << n;
  }
  // A fixed seed repeats the same changes in each run, so a failure can be reproduced.
  std::mt19937 random(7);
  for (std::size_t i = 0; i < archive.size(); ++i) {
    for (int round = 0; round < 8; ++round) {
      auto changed = archive;
      // The random byte may equal the old one, and some fields do not matter to the reader, so
      // success is not counted as a failure here.
      changed[i] = static_cast<unsigned char>(random());
      if (const auto entries = zip_entries(changed)) {
        for (const auto& entry : *entries) (void)zip_extract(changed, entry, 1 << 16);
      }
    }
  }
}

}  // namespace
}  // namespace qv
