// Test helper: writes small ZIP archives (stored or deflated entries) in memory.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::testing {

// Collects entries in two buffers, because a ZIP file holds the headers and data of all entries
// first and the directory after them. add appends to both buffers, and finish joins them and
// closes the archive with the end record. Lengths and offsets are cast to 16 or 32 bits without a
// check, so names, data and entry counts have to stay small.
class ZipWriter {
 public:
  void add(std::string_view name, std::string_view data, bool deflate) {
    std::vector<unsigned char> stored(data.begin(), data.end());
    std::vector<unsigned char> body = deflate ? deflate_raw(stored) : stored;
    // The checksum covers the bytes before compression, also for a deflated entry.
    const auto crc = static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), stored.data(), static_cast<uInt>(stored.size())));
    // Taken before the header is appended, since the directory has to point at the header's first
    // byte: after an empty "dir/" entry (30 + 4 bytes) the next offset is 34.
    const auto offset = static_cast<std::uint32_t>(out_.size());
    const std::uint16_t method = deflate ? 8 : 0;

    put32(out_, 0x04034b50);
    put16(out_, 20);
    put16(out_, 0);
    put16(out_, method);
    put16(out_, 0);
    put16(out_, 0);
    put32(out_, crc);
    put32(out_, static_cast<std::uint32_t>(body.size()));
    put32(out_, static_cast<std::uint32_t>(stored.size()));
    put16(out_, static_cast<std::uint16_t>(name.size()));
    put16(out_, 0);
    out_.insert(out_.end(), name.begin(), name.end());
    out_.insert(out_.end(), body.begin(), body.end());

    // The directory record repeats the local header's values; a reader compares or relies on both,
    // so change them together.
    put32(directory_, 0x02014b50);
    put16(directory_, 20);
    put16(directory_, 20);
    put16(directory_, 0);
    put16(directory_, method);
    put16(directory_, 0);
    put16(directory_, 0);
    put32(directory_, crc);
    put32(directory_, static_cast<std::uint32_t>(body.size()));
    put32(directory_, static_cast<std::uint32_t>(stored.size()));
    put16(directory_, static_cast<std::uint16_t>(name.size()));
    put16(directory_, 0);
    put16(directory_, 0);
    put16(directory_, 0);
    put16(directory_, 0);
    put32(directory_, 0);
    put32(directory_, offset);
    directory_.insert(directory_.end(), name.begin(), name.end());
    ++count_;
  }

  // Works on a copy and leaves the members alone, so it can be called again, also after further
  // add calls.
  std::vector<unsigned char> finish(std::string_view comment = "") const {
    std::vector<unsigned char> out = out_;
    // The directory's start, so it has to be read before the directory is appended.
    const auto offset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory_.begin(), directory_.end());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, count_);
    put16(out, count_);
    put32(out, static_cast<std::uint32_t>(directory_.size()));
    put32(out, offset);
    put16(out, static_cast<std::uint16_t>(comment.size()));
    out.insert(out.end(), comment.begin(), comment.end());
    return out;
  }

 private:
  // Low byte first, as ZIP stores numbers: 20 becomes 0x14 0x00.
  static void put16(std::vector<unsigned char>& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>(v >> 8));
  }
  static void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
  }
  static std::vector<unsigned char> deflate_raw(std::vector<unsigned char> data) {
    z_stream stream{};
    // Negative window bits give a raw deflate stream without zlib's header and trailer, the form
    // ZIP entries hold.
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound leaves room for the whole result, so a single deflate call with Z_FINISH completes
    // it.
    std::vector<unsigned char> out(deflateBound(&stream, static_cast<uLong>(data.size())));
    unsigned char nothing = 0;
    // An empty vector's data() may be null; the spare byte gives a valid pointer and is not read,
    // as avail_in is 0.
    stream.next_in = data.empty() ? &nothing : data.data();
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
  }

  std::vector<unsigned char> out_;
  std::vector<unsigned char> directory_;
  std::uint16_t count_ = 0;
};

}  // namespace qv::testing
