// The built-in page files served under the local content origin: lookup of a request path in the
// application's table and decompression of the stored bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/embedded.h"
#include "base/result.h"

namespace qv::platform {

struct BuiltinFile {
  std::string_view path;                      // the table key that was hit
  std::string_view mime_type;                 // Content-Type to serve it with
  std::span<const unsigned char> compressed;  // Brotli stream
  std::size_t size = 0;                       // bytes once decompressed
};

// Looks a request path (query and fragment already removed) up by exact key: "" stands for
// "index.html"; one leading "/" is dropped and the key is "/" + the rest, tried as is, with
// ".html", with "/index.html", and last "/index.html" itself. So any path naming no file gets
// the start page. `table` holds Brotli-compressed files keyed "/index.html", "/assets/...".
std::optional<BuiltinFile> find_builtin_file(std::span<const embedded::EmbeddedFile> table,
                                             std::string_view path);

// The file's bytes, decompressed anew for each request.
Result<std::string> read_builtin_file(const BuiltinFile& file);

// Content type by file name extension.
std::string_view builtin_mime_type(std::string_view path);

}  // namespace qv::platform
