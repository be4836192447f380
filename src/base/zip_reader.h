// A minimal, strict reader of ZIP archives held in memory (PKWARE APPNOTE): the central
// directory's entries, and the bytes of one entry stored or deflated. No ZIP64, no multi-disk
// archives, no encryption, no data before the first entry or after the end record. Takes any
// bytes: every offset and size is checked before it is used, and an entry's size is limited by
// the caller before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace qv {

struct ZipEntry {
  std::string name;  // as stored (UTF-8 or code page 437); "/" separates folders
  std::uint16_t flags = 0;
  std::uint16_t method = 0;  // 0 stored, 8 deflated; others are listed but cannot be extracted
  std::uint32_t crc32 = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t uncompressed_size = 0;
  std::uint32_t local_header_offset = 0;

  bool is_directory() const { return !name.empty() && name.back() == '/'; }
};

// The entries of the central directory, in its order.
Result<std::vector<ZipEntry>> zip_entries(std::span<const unsigned char> archive);

// The entry's bytes, inflated when deflated and checked against its CRC-32. Fails when the
// entry's uncompressed size exceeds `max_size`.
Result<std::vector<unsigned char>> zip_extract(std::span<const unsigned char> archive,
                                               const ZipEntry& entry, std::size_t max_size);

}  // namespace qv
