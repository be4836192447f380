// The local content origin: where the application serves its built-in pages to the web view.
// Pages of this origin are the application's own; the permission table can grant them commands
// that no remote page gets.
#pragma once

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
