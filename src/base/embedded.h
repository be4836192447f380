// Files compiled into the program at build time (see cmake/Embed.cmake).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace qv::embedded {

struct EmbeddedFile {
  std::string_view path;                // "/" + path relative to the embedded folder
  std::span<const unsigned char> data;  // stored bytes (Brotli-compressed for compressed tables)
  std::size_t original_size;            // size of the file before compression
};

inline std::string_view as_text(const EmbeddedFile& f) {
  return {reinterpret_cast<const char*>(f.data.data()), f.data.size()};
}

}  // namespace qv::embedded
