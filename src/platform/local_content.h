// The local content origin: where the application serves its built-in pages to the web view.
// Pages of this origin are the application's own; the permission table can grant them commands
// that no remote page gets.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/embedded.h"
#include "base/result.h"
#include "base/url.h"
#include "platform/web_constants.h"

namespace qv::platform {

// True for a URL of the local content origin: the local scheme and host, no port. The scheme is
// not special, so its origin serialises as "null"; scheme, host and port are compared instead.
bool is_local_content_origin(const Url& url);

// True for a caller of the local content origin while its web view's top-level document
// (`top_level_url`, nothing when it shows none) is not a built-in page: a built-in page framed
// inside another document is that document's guest, and the local content origin's rights do
// not apply to it. The engine names only the calling frame's origin, hence the question.
bool is_framed_local_caller(const Url& caller, std::optional<std::string_view> top_level_url);

// A built-in file as served. No Content-Security-Policy goes with it: the pages are the
// program's own.
struct LocalContent {
  std::string content_type;
  std::string body;
};

// The answer to a request of the local content scheme for `host` and `path` (query and fragment
// removed): the built-in file that the path finds in `files`. Fails, and the request with it, for
// any other host or a stored file that cannot be read. Every path on the local host finds a file.
Result<LocalContent> answer_local_content(std::string_view host, std::string_view path,
                                          std::span<const embedded::EmbeddedFile> files);

}  // namespace qv::platform
