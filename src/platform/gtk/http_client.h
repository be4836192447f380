// The HTTPS client on libcurl (the system's build, with its trust store).
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/http_client.h"

namespace qv::platform::gtk {

class CurlHttpClient final : public StoppableHttpClient {
 public:
  // Initialises libcurl once for the process; on the main thread, before any other thread uses it.
  CurlHttpClient();
  Result<HttpResponse> get(const HttpRequest& request) override;
  // Ends every request under way at once, whatever it waits for (a host-name look-up
  // included), and fails every later one: the application has ended and its background tasks
  // are to finish. Any thread.
  void stop() override;

 private:
  std::atomic<bool> stopped_{false};
  // The transfers under way (libcurl multi handles), each woken by stop().
  std::mutex transfers_mutex_;
  std::vector<void*> transfers_;
};

}  // namespace qv::platform::gtk
