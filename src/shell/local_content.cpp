/*
 * Tests the parsed parts, checking that a host exists before reading it.
 */
#include "shell/local_content.h"

namespace qv {

bool is_local_page(const Url& url) {
  return url.scheme() == kLocalScheme && url.host().has_value() && url.host()->text == kLocalHost &&
         !url.port().has_value();
}

}  // namespace qv
