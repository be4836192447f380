// An HTTPS client for background tasks: one GET at a time, the whole answer in memory. Only https
// URLs are fetched (redirects included), with the server's certificate and host name checked.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace qv::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string url;
  HttpHeaders headers;
  // A body longer than this fails the request instead of filling memory.
  std::size_t max_body_bytes = 0;
};

struct HttpResponse {
  int status = 0;
  // From the status line, else the registered phrase for the code, else "".
  std::string reason;
  HttpHeaders headers;  // of the final response, names as the server sent them
  std::vector<unsigned char> body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends a GET and waits for the whole answer, however long that takes: there is no timeout,
  // so call it only where waiting holds nothing else up. The application's end cuts it short. Fails with the transport's text (no
  // connection, TLS failure, a body over the limit, a URL that is not https). Any thread.
  virtual Result<HttpResponse> get(const HttpRequest& request) = 0;
};

// The client as the application owns it: the application's end ends every request under way at
// once, whatever it waits for, and fails every later one, so that its background tasks finish.
class StoppableHttpClient : public HttpClient {
 public:
  virtual void stop() = 0;  // any thread
};

}  // namespace qv::platform
