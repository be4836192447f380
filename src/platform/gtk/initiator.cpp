/*
 * Reads a request's Referer header and parses it as the initiator's URL; a null request or missing
 * headers count as absent.
 */
#include "platform/gtk/initiator.h"

namespace qv::platform::gtk {

Initiator initiator_of(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
  const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  if (referer == nullptr || *referer == '\0') return std::nullopt;
  return Url::parse(referer);
}

}  // namespace qv::platform::gtk
