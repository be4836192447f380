// The document that made a request, as WebKit tells it: the request's Referer, which the engine
// sets from the requesting document and its referrer policy, and which page script cannot set.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/web_view.h"

namespace qv::platform::gtk {

// Absent when the request has no Referer, an empty one (WebKit sends "Referer: " for a
// window.open with "noreferrer") or one that does not parse.
Initiator initiator_of(WebKitURIRequest* request);

}  // namespace qv::platform::gtk
