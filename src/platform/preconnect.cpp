#include "platform/preconnect.h"

#include "base/url.h"

namespace qv::platform {

std::string preconnect_link(const std::vector<std::string>& origins) {
  std::string link;
  for (const std::string& origin : origins) {
    const std::optional<Url> url = Url::parse(origin);
    if (!url || (url->scheme() != "https" && url->scheme() != "http")) continue;
    // A path, a query, user info or letters the parser would change make it no origin.
    if (url->origin() != origin || url->href() != origin + "/") continue;
    if (!link.empty()) link += ", ";
    link += "<" + origin + ">; rel=preconnect";
  }
  return link;
}

}  // namespace qv::platform
