// The local content origin: where the shell serves its built-in pages to the web view. Pages of
// this origin are the shell's own and get the commands no remote page gets.
#pragma once

#include <string_view>

#include "base/url.h"

namespace qv {

inline constexpr std::string_view kLocalScheme = "quorvane";
inline constexpr std::string_view kLocalHost = "localhost";
// The origin as the web engine reports it for a local page.
inline constexpr std::string_view kLocalOrigin = "quorvane://localhost";

// True for a URL of the local content origin: the local scheme and host, no port. The scheme is
// not special, so its origin serialises as "null"; scheme, host and port are compared instead.
bool is_local_page(const Url& url);

}  // namespace qv
