/*
 * Recognises URLs of the local content origin and answers that origin's requests from the embedded
 * files. The permission check uses the same origin test to tell built-in pages from remote ones.
 */
#include "platform/local_content.h"

#include "platform/builtin_files.h"

namespace qv::platform {

bool is_local_content_origin(const Url& url) {
  return url.scheme() == kLocalScheme && url.host().has_value() && url.host()->text == kLocalHost &&
         !url.port().has_value();
}

bool is_framed_local_caller(const Url& caller, std::optional<std::string_view> top_level_url) {
  if (!is_local_content_origin(caller)) return false;
  const std::optional<Url> shown = top_level_url ? Url::parse(*top_level_url) : std::nullopt;
  // A missing or unparsable top-level URL counts as not built-in, so the answer is true; only one
  // that parses to the local origin gives false.
  return !shown || !is_local_content_origin(*shown);
}

Result<LocalContent> answer_local_content(std::string_view host, std::string_view path,
                                          std::span<const embedded::EmbeddedFile> files) {
  if (host != kLocalHost) return fail("no such local content host");
  const std::optional<BuiltinFile> file = find_builtin_file(files, path);
  if (!file) return fail("no built-in page");
  Result<std::string> bytes = read_builtin_file(*file);
  if (!bytes) return fail(std::move(bytes.error()));
  return LocalContent{std::string(file->mime_type), std::move(*bytes)};
}

}  // namespace qv::platform
