// The HTTPS client on WinHTTP: certificate and host-name checks on, https only, redirects included.
#pragma once

#include <memory>

#include "base/result.h"
#include "platform/http_client.h"

namespace qv::platform::win32 {

class WinHttpClient final : public StoppableHttpClient {
 public:
  // Fails with the system's text when WinHTTP cannot open a session.
  static Result<std::shared_ptr<WinHttpClient>> create();
  ~WinHttpClient() override;

  Result<HttpResponse> get(const HttpRequest& request) override;
  // Ends every request under way (each fails within about a second) and refuses later ones. Any
  // thread; for the end of the event loop.
  void stop() override;

 private:
  WinHttpClient();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qv::platform::win32
