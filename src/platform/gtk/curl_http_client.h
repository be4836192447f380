// The HTTPS client on libcurl (the system's build, with its trust store).
#pragma once

#include "platform/http_client.h"

namespace qv::platform::gtk {

class CurlHttpClient final : public HttpClient {
 public:
  // Initialises libcurl once for the process; on the main thread, before any other thread uses it.
  CurlHttpClient();
  Result<HttpResponse> get(const HttpRequest& request) override;
};

}  // namespace qv::platform::gtk
