#include "platform/gtk/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "base/http_status.h"

namespace qv::platform::gtk {
namespace {

// Far beyond any real response's header block; a server that sends more is refused.
constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlPtr = std::unique_ptr<CURL, CurlEasyCleanup>;

struct CurlMultiCleanup {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using CurlMultiPtr = std::unique_ptr<CURLM, CurlMultiCleanup>;

// How long a transfer sleeps at most between looks at its sockets when nothing wakes it.
constexpr int kPollMilliseconds = 1000;

struct CurlSlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlSlistPtr = std::unique_ptr<curl_slist, CurlSlistFree>;

// What the callbacks collect. They run inside curl_easy_perform on the calling thread and must not
// throw into libcurl.
struct Transfer {
  CURL* handle = nullptr;
  std::size_t limit = 0;
  bool reserved = false;
  bool too_large = false;
  std::size_t header_bytes = 0;
  bool out_of_memory = false;
  std::string reason;
  bool reason_seen = false;
  HttpHeaders headers;
  std::vector<unsigned char> body;
};

size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  transfer.header_bytes += line.size();
  if (transfer.header_bytes > kMaxHeaderBytes) {
    transfer.too_large = true;
    return 0;
  }
  try {
    // Each response of a redirect chain (and an interim 100) starts over; the last one counts.
    if (const auto reason = http_status_line_reason(line)) {
      transfer.reason = std::string(*reason);
      transfer.reason_seen = true;
      transfer.headers.clear();
      return size * count;
    }
    if (const auto field = http_header_field(line)) {
      transfer.headers.emplace_back(std::string(field->name), std::string(field->value));
    }
  } catch (const std::bad_alloc&) {
    transfer.out_of_memory = true;
    return 0;
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (!transfer.reserved) {
    transfer.reserved = true;
    // One allocation for the whole body when the server says how long it is.
    curl_off_t announced = -1;
    if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
            CURLE_OK &&
        announced > 0) {
      if (static_cast<std::uint64_t>(announced) > transfer.limit) {
        transfer.too_large = true;
        return 0;
      }
      try {
        transfer.body.reserve(static_cast<std::size_t>(announced));
      } catch (const std::bad_alloc&) {
        transfer.out_of_memory = true;
        return 0;
      }
    }
  }
  if (length > transfer.limit - transfer.body.size()) {
    transfer.too_large = true;
    return 0;
  }
  try {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    transfer.body.insert(transfer.body.end(), bytes, bytes + length);
  } catch (const std::bad_alloc&) {
    transfer.out_of_memory = true;
    return 0;
  }
  return length;
}

constexpr char kStopped[] = "the application has ended";

}  // namespace

CurlHttpClient::CurlHttpClient() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // Never cleaned up: a background task may still be inside a request when the program ends.
}

void CurlHttpClient::stop() {
  stopped_.store(true);
  std::lock_guard lock(transfers_mutex_);
  for (void* multi : transfers_) curl_multi_wakeup(static_cast<CURLM*>(multi));
}

Result<HttpResponse> CurlHttpClient::get(const HttpRequest& request) {
  if (stopped_.load()) return fail(kStopped);
  CurlPtr handle(curl_easy_init());
  if (!handle) return fail("cannot start an HTTP request");
  CURL* curl = handle.get();

  CurlSlistPtr header_list;
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    curl_slist* appended = curl_slist_append(header_list.get(), line.c_str());
    if (appended == nullptr) return fail("cannot start an HTTP request");
    (void)header_list.release();
    header_list.reset(appended);
  }

  Transfer transfer;
  transfer.handle = curl;
  transfer.limit = request.max_body_bytes;
  char error_text[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // Plain http is refused, for the request and for every redirect.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Signals are the program's, not the transfer's; the request may run on any thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  // A transfer given up while its host name is looked up leaves the look-up's thread to end on
  // its own. Otherwise libcurl waits for it, and a name server that never answers holds the
  // program's end for as long as the system resolver keeps trying.
  curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);

  // A multi handle of its own, so that stop() can wake the transfer from any wait.
  CurlMultiPtr multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK) {
    return fail("cannot start an HTTP request");
  }
  {
    std::lock_guard lock(transfers_mutex_);
    transfers_.push_back(multi.get());
  }
  CURLMcode multi_code = CURLM_OK;
  int running = 1;
  // Checked after the multi handle is listed, so that a stop() in between is not missed.
  while (!stopped_.load()) {
    multi_code = curl_multi_perform(multi.get(), &running);
    if (multi_code != CURLM_OK || running == 0) break;
    multi_code = curl_multi_poll(multi.get(), nullptr, 0, kPollMilliseconds, nullptr);
    if (multi_code != CURLM_OK) break;
  }
  CURLcode code = CURLE_OK;
  bool done = false;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
      code = message->data.result;
      done = true;
    }
  }
  {
    std::lock_guard lock(transfers_mutex_);
    transfers_.erase(std::find(transfers_.begin(), transfers_.end(), multi.get()));
  }
  (void)curl_multi_remove_handle(multi.get(), curl);
  multi.reset();

  if (transfer.too_large) {
    if (transfer.header_bytes > kMaxHeaderBytes)
      return fail("the response's headers are too large");
    return fail("the response body is larger than " + std::to_string(transfer.limit) + " bytes");
  }
  if (transfer.out_of_memory) return fail("out of memory while receiving the response");
  if (!done && stopped_.load()) return fail(kStopped);
  if (multi_code != CURLM_OK) return fail(curl_multi_strerror(multi_code));
  if (!done) return fail("the HTTP request ended without an outcome");
  if (code != CURLE_OK) {
    std::string text = curl_easy_strerror(code);
    if (error_text[0] != '\0') text += std::string(": ") + error_text;
    return fail(std::move(text));
  }

  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  HttpResponse response;
  response.status = static_cast<int>(status);
  response.reason = transfer.reason_seen && !transfer.reason.empty()
                        ? std::move(transfer.reason)
                        : std::string(http_reason_phrase(response.status));
  response.headers = std::move(transfer.headers);
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace qv::platform::gtk
