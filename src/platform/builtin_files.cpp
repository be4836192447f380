/*
 * Maps a request path to an entry of the embedded file table and gives its content type. The
 * lookup hands out views into the table without decompressing; `read_builtin_file` does that as a
 * separate step.
 */
#include "platform/builtin_files.h"

#include <array>
#include <string>

#include "base/brotli.h"

namespace qv::platform {
namespace {

const embedded::EmbeddedFile* find_exact(std::span<const embedded::EmbeddedFile> table,
                                         std::string_view key) {
  for (const auto& file : table) {
    if (file.path == key) return &file;
  }
  return nullptr;
}

}  // namespace

std::string_view builtin_mime_type(std::string_view path) {
  struct Type {
    std::string_view extension;
    std::string_view mime;
  };
  // Suffixes are compared case-sensitively, so ".HTML" gets the fallback type.
  static constexpr std::array<Type, 4> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".svg", "image/svg+xml"},
  }};
  for (const auto& type : kTypes) {
    if (path.ends_with(type.extension)) return type.mime;
  }
  return "application/octet-stream";
}

std::optional<BuiltinFile> find_builtin_file(std::span<const embedded::EmbeddedFile> table,
                                             std::string_view path) {
  if (path.empty()) path = "index.html";
  if (path.starts_with('/')) path.remove_prefix(1);
  const std::string key = "/" + std::string(path);
  // "/docs" tries "/docs", "/docs.html", "/docs/index.html", then "/index.html". "/" itself
  // reaches the start page only through the last candidate.
  for (const std::string& candidate :
       {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (const auto* file = find_exact(table, candidate)) {
      // The type follows the file found, not the request: "/docs" answered by "/docs.html" is
      // served as HTML.
      return BuiltinFile{file->path, builtin_mime_type(file->path), file->data,
                         file->original_size};
    }
  }
  return std::nullopt;
}

Result<std::string> read_builtin_file(const BuiltinFile& file) {
  return brotli_decompress(file.compressed, file.size);
}

}  // namespace qv::platform
