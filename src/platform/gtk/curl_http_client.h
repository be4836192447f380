// The HTTPS client on libcurl (the system's build, with its trust store).
#pragma once

#include <atomic>

#include "platform/http_client.h"

namespace qv::platform::gtk {

class CurlHttpClient final : public HttpClient {
 public:
  // Initialises libcurl once for the process; on the main thread, before any other thread uses it.
  CurlHttpClient();
  Result<HttpResponse> get(const HttpRequest& request) override;
  // Ends every request under way within about a second and fails every later one: the
  // application has ended and its background tasks are to finish. Any thread.
  void stop() { stopped_.store(true); }

 private:
  std::atomic<bool> stopped_{false};
};

}  // namespace qv::platform::gtk
