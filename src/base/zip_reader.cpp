/*
 * Reads a ZIP archive from the back. `find_end_record` locates the end record, which gives the
 * place, size and entry count of the central directory; `zip_entries` walks that directory record
 * by record. `zip_extract` then takes one of these entries, finds its data through the local
 * header, and copies or inflates it. Sizes, method and checksum come from the central directory;
 * the local header only serves to find where the data begins. Nothing is kept between calls, so an
 * entry must be used with the archive it was listed from.
 */
#include "base/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace qv {
namespace {

// Read as little-endian, each signature is the bytes "PK" followed by two bytes for the record
// type.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::uint16_t kFlagEncrypted = 0x0001;

// Little-endian reads; the caller has checked that the bytes are there.
std::uint16_t u16(std::span<const unsigned char> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t u32(std::span<const unsigned char> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Whether [at, at + n) lies within `size`, without overflow.
bool fits(std::size_t size, std::size_t at, std::size_t n) {
  // The subtraction cannot wrap because `at <= size` is tested first. With size 10, at 8 and n 3
  // the answer is no, since 3 > 2.
  return at <= size && n <= size - at;
}

struct EndRecord {
  std::size_t position = 0;
  std::size_t entries = 0;
  std::size_t directory_offset = 0;
  std::size_t directory_size = 0;
};

// The end of central directory record: the last one whose comment reaches exactly to the end.
Result<EndRecord> find_end_record(std::span<const unsigned char> archive) {
  if (archive.size() < kEndSize) return fail("not a ZIP archive: too short");
  // The archive comment's length is a 16-bit field, so the record starts at most 0xFFFF bytes
  // before its latest possible place. The `min` keeps the unsigned subtraction from wrapping in
  // short archives: 100 bytes give 100 - 22 - 78 = 0.
  const std::size_t lowest =
      archive.size() - kEndSize - std::min<std::size_t>(archive.size() - kEndSize, 0xFFFF);
  // Starts one too high because the condition decrements before the body runs. The body thus sees
  // `size - 22` down to `lowest` inclusive, and 0 is reached without an unsigned wrap.
  for (std::size_t pos = archive.size() - kEndSize + 1; pos-- > lowest;) {
    if (u32(archive, pos) != kEndSignature) continue;
    // The signature's bytes may also occur by chance inside a comment; such a hit counts only if
    // its own comment length leads exactly to the end.
    if (pos + kEndSize + u16(archive, pos + 20) != archive.size()) continue;
    EndRecord end;
    end.position = pos;
    const std::uint16_t disk = u16(archive, pos + 4);
    const std::uint16_t directory_disk = u16(archive, pos + 6);
    const std::uint16_t entries_here = u16(archive, pos + 8);
    const std::uint16_t entries = u16(archive, pos + 10);
    const std::uint32_t size = u32(archive, pos + 12);
    const std::uint32_t offset = u32(archive, pos + 16);
    // All-ones fields mean that the real value is kept in a ZIP64 record, so they must not be
    // taken as counts or offsets.
    if (entries == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
      return fail("ZIP64 archives are not supported");
    }
    if (disk != 0 || directory_disk != 0 || entries_here != entries) {
      return fail("multi-disk ZIP archives are not supported");
    }
    end.entries = entries;
    end.directory_offset = offset;
    end.directory_size = size;
    // Measured against `pos`, not the archive's size, so the directory cannot overlap the end
    // record.
    if (!fits(pos, end.directory_offset, end.directory_size)) {
      return fail("invalid ZIP archive: the central directory lies outside the archive");
    }
    return end;
  }
  return fail("not a ZIP archive: no end of central directory record");
}

}  // namespace

Result<std::vector<ZipEntry>> zip_entries(std::span<const unsigned char> archive) {
  const auto end = find_end_record(archive);
  if (!end) return fail(end.error());
  const std::span<const unsigned char> directory =
      archive.subspan(end->directory_offset, end->directory_size);
  std::vector<ZipEntry> entries;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < end->entries; ++i) {
    if (!fits(directory.size(), pos, kCentralHeaderSize) ||
        u32(directory, pos) != kCentralHeaderSignature) {
      return fail("invalid ZIP archive: bad central directory entry");
    }
    const std::size_t name_length = u16(directory, pos + 28);
    const std::size_t extra_length = u16(directory, pos + 30);
    const std::size_t comment_length = u16(directory, pos + 32);
    // Three 16-bit lengths add up to at most 196605, so the sum cannot overflow.
    const std::size_t variable = name_length + extra_length + comment_length;
    if (!fits(directory.size(), pos + kCentralHeaderSize, variable)) {
      return fail("invalid ZIP archive: bad central directory entry");
    }
    ZipEntry entry;
    entry.flags = u16(directory, pos + 8);
    entry.method = u16(directory, pos + 10);
    entry.crc32 = u32(directory, pos + 16);
    entry.compressed_size = u32(directory, pos + 20);
    entry.uncompressed_size = u32(directory, pos + 24);
    if (u16(directory, pos + 34) != 0) return fail("multi-disk ZIP archives are not supported");
    entry.local_header_offset = u32(directory, pos + 42);
    if (entry.compressed_size == 0xFFFFFFFF || entry.uncompressed_size == 0xFFFFFFFF ||
        entry.local_header_offset == 0xFFFFFFFF) {
      return fail("ZIP64 archives are not supported");
    }
    const auto* name = reinterpret_cast<const char*>(directory.data() + pos + kCentralHeaderSize);
    entry.name.assign(name, name_length);
    entries.push_back(std::move(entry));
    pos += kCentralHeaderSize + variable;
  }
  // The counted records must fill the directory exactly. A record with a 5-byte name and no extra
  // field or comment advances `pos` by 46 + 5 = 51.
  if (pos != directory.size()) return fail("invalid ZIP archive: bad central directory size");
  return entries;
}

Result<std::vector<unsigned char>> zip_extract(std::span<const unsigned char> archive,
                                               const ZipEntry& entry, std::size_t max_size) {
  if (entry.flags & kFlagEncrypted) return fail("encrypted ZIP entries are not supported");
  if (entry.method != 0 && entry.method != 8) {
    return fail("unsupported ZIP compression method " + std::to_string(entry.method));
  }
  // Must precede the allocation of `out`, which takes its size from the entry's declared one.
  if (entry.uncompressed_size > max_size) return fail("ZIP entry too large");
  const std::size_t header = entry.local_header_offset;
  if (!fits(archive.size(), header, kLocalHeaderSize) ||
      u32(archive, header) != kLocalHeaderSignature) {
    return fail("invalid ZIP archive: bad local header");
  }
  // The name and extra lengths are read again from the local header because its extra field may
  // differ from the central one. A header at 0 with a 5-byte name and 4 extra bytes puts the data
  // at 39.
  const std::size_t data_offset =
      header + kLocalHeaderSize + u16(archive, header + 26) + u16(archive, header + 28);
  if (!fits(archive.size(), data_offset, entry.compressed_size)) {
    return fail("invalid ZIP archive: entry data lies outside the archive");
  }
  const std::span<const unsigned char> data = archive.subspan(data_offset, entry.compressed_size);

  std::vector<unsigned char> out(entry.uncompressed_size);
  if (entry.method == 0) {
    // The copy below writes as many bytes as `data` holds, so a larger compressed size would run
    // past `out`.
    if (entry.compressed_size != entry.uncompressed_size) {
      return fail("invalid ZIP archive: stored entry with two sizes");
    }
    std::copy(data.begin(), data.end(), out.begin());
  } else {
    z_stream stream{};
    // Negative window bits select raw deflate, the form ZIP stores, with no zlib header or
    // trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return fail("inflate could not start");
    // zlib refuses a null output pointer even when no room is offered, so an empty entry needs
    // some address. With a count of 0 the byte is not touched.
    static unsigned char nothing = 0;
    stream.next_in = data.empty() ? &nothing : const_cast<unsigned char*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.empty() ? &nothing : out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    // One call gets the whole input and output. Too much output prevents Z_STREAM_END, too little
    // shows in `total_out`, and leftover input in `avail_in`.
    const bool complete =
        status == Z_STREAM_END && stream.total_out == out.size() && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!complete) return fail("invalid ZIP archive: the entry does not inflate to its size");
  }
  // Both sizes come from 32-bit fields, so this guarantees that the casts to `uInt` lose nothing.
  static_assert(std::numeric_limits<uInt>::max() >= std::numeric_limits<std::uint32_t>::max());
  const uLong crc =
      crc32(crc32(0L, Z_NULL, 0), out.empty() ? Z_NULL : out.data(), static_cast<uInt>(out.size()));
  if (crc != entry.crc32) return fail("invalid ZIP archive: CRC-32 mismatch");
  return out;
}

}  // namespace qv
