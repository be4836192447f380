/*
 * Fetches https URLs with GET over an asynchronous WinHTTP session while the calling thread waits
 * as if each call were synchronous. A call to get() parses the URL, sends one request per hop
 * through State::exchange and follows redirects itself, so that scheme and origin are checked
 * before each next hop. Within a hop, WinHTTP's threads report to on_status, which records the
 * result in a heap-allocated Exchange and wakes the caller. The client must come from create(),
 * which opens the session. stop() ends waits in progress and refuses later calls.
 */
#include "platform/win32/http_client.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <winhttp.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http_status.h"
#include "base/url.h"
#include "platform/win32/system_services.h"
#include "platform/win32/wide_text.h"

namespace qv::platform::win32 {
namespace {

// Both a call refused at its start and a request cut short while waiting fail with this text.
constexpr char kStopped[] = "the application has ended";
// Counts redirects, not requests: the first request is free, so at most 11 are sent. The error
// text in get() spells the number out itself and has to change along with this one.
constexpr int kMaxRedirects = 10;

// Closing a request handle does more than free it: it brings on the HANDLE_CLOSING report, with
// which on_status deletes the Exchange.
struct InternetCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using UniqueInternet = std::unique_ptr<void, InternetCloser>;

// unique_ptr takes null for "no handle", which fits CreateEventW, since that reports failure as
// null. A function that reports failure as INVALID_HANDLE_VALUE would need another owner.
struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The text of a WinHTTP error (its own codes are described by winhttp.dll, the rest by the system).
std::string winhttp_error_text(DWORD code) {
  // Codes outside WinHTTP's own range are ordinary system errors and go straight to
  // system_error_text at the end.
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    wchar_t* raw = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address through the
    // pointer argument, hence the cast. IGNORE_INSERTS keeps placeholders in a message from being
    // filled from arguments that are not passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    if (length > 0 && raw != nullptr) {
      std::wstring_view text(raw, length);
      // System messages end in a line break, which would break up the sentences this text is built
      // into, such as the one with certificate details after a colon.
      while (!text.empty() &&
             (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.remove_suffix(1);
      }
      // Converted before LocalFree, because the view points into the buffer that is freed next. An
      // empty or unconvertible text falls through to the fixed wording below.
      auto utf8 = narrow(text);
      LocalFree(raw);
      if (utf8 && !utf8->empty()) return *utf8;
    } else if (raw != nullptr) {
      LocalFree(raw);
    }
    // A system without winhttp.dll's texts (Wine): the common ones in the library's own words.
    switch (code) {
      case ERROR_WINHTTP_TIMEOUT:
        return "The operation timed out";
      case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return "The server name or address could not be resolved";
      case ERROR_WINHTTP_CANNOT_CONNECT:
        return "A connection with the server could not be established";
      case ERROR_WINHTTP_CONNECTION_ERROR:
        return "The connection with the server was reset or terminated";
      case ERROR_WINHTTP_OPERATION_CANCELLED:
        return "The operation was canceled";
      case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return "The server returned an invalid or unrecognized response";
      case ERROR_WINHTTP_SECURE_FAILURE:
        return "A security error occurred";
      case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        return "An error occurred in the secure channel support";
      case ERROR_WINHTTP_SECURE_INVALID_CA:
        return "The certificate was issued by an authority that is not trusted";
      case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        return "The certificate was not issued for the server's host name";
      case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        return "The certificate has expired or is not yet valid";
      default:
        return "WinHTTP error " + std::to_string(code);
    }
  }
  return system_error_text(code);
}

// What went wrong with the server's certificate, from the flags of a secure failure.
std::string certificate_failure_text(DWORD flags) {
  // Several flags can be set at once, and their parts are joined by "; ": an unknown authority and
  // a passed date give "the certificate was issued by an authority that is not trusted; the
  // certificate has expired". Flags not listed here add nothing, so the result can be empty.
  std::string text;
  const auto add = [&text](std::string_view part) {
    if (!text.empty()) text += "; ";
    text += part;
  };
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA) {
    add("the certificate was issued by an authority that is not trusted");
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID) {
    add("the certificate was not issued for the server's host name");
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID) add("the certificate has expired");
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED) add("the certificate has been revoked");
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT) add("the certificate is not valid");
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED) {
    add("the certificate's revocation could not be checked");
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR) {
    add("the secure connection failed");
  }
  return text;
}

// Header text as WinHTTP hands it over, back in bytes: UTF-8 where it is Unicode, else each
// character as the byte it was read from.
std::string header_bytes(std::wstring_view text) {
  if (auto utf8 = narrow(text)) return std::move(*utf8);
  std::string bytes;
  bytes.reserve(text.size());
  // Reached only when the text does not convert as a whole. U+00E9 becomes the single byte E9,
  // while a character from U+0100 up has no such byte and becomes '?'.
  for (const wchar_t c : text) bytes += c < 0x100 ? static_cast<char>(c) : '?';
  return bytes;
}

// One request's state shared with WinHTTP's callback, which runs on WinHTTP's own threads. The
// caller waits for `done` after each step; the callback frees the exchange when WinHTTP says the
// request handle is going, which may be after the caller has given up on it (the application
// ended), so the caller touches nothing of it once it has closed the handle.
struct Exchange {
  // Auto-reset: one successful wait consumes one report, so the event is ready for the next step
  // without being reset by hand.
  UniqueHandle done{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  // Written by the callback before it sets `done`; read by the caller after the wait.
  DWORD error = ERROR_SUCCESS;
  // Stays zero unless a secure failure was reported; the failure text adds certificate details
  // only when it is set.
  DWORD secure_flags = 0;
  // The meaning follows the step just finished: the bytes ready to read after a query for data,
  // the bytes actually read after a read. Each step overwrites it, so the caller has to use it
  // before starting the next.
  DWORD bytes = 0;
};

// Runs on WinHTTP's threads and does no more than store a result and set the event. The context is
// the Exchange that State::exchange attached to the request handle. Fields are written before
// SetEvent, since the waiting caller may read them at once.
void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info,
                        DWORD length) noexcept {
  auto* exchange = reinterpret_cast<Exchange*>(context);
  if (exchange == nullptr) return;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      SetEvent(exchange->done.get());
      break;
    // Zero bytes available is how WinHTTP reports the end of the body.
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      exchange->bytes = info != nullptr ? *static_cast<DWORD*>(info) : 0;
      SetEvent(exchange->done.get());
      break;
    // For a finished read the count comes in the length argument; `info` then points to the data
    // buffer, not to a number.
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      exchange->bytes = length;
      SetEvent(exchange->done.get());
      break;
    // Does not wake the caller: the request error that ends the step follows, and the flags have
    // to be in place by then to explain it.
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
      if (info != nullptr) exchange->secure_flags = *static_cast<DWORD*>(info);
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
      const auto* result = static_cast<WINHTTP_ASYNC_RESULT*>(info);
      // The caller takes ERROR_SUCCESS for a completed step, so an error report without a code of
      // its own is given a general one.
      exchange->error = result != nullptr && result->dwError != ERROR_SUCCESS
                            ? result->dwError
                            : static_cast<DWORD>(ERROR_WINHTTP_INTERNAL_ERROR);
      SetEvent(exchange->done.get());
      break;
    }
    // The last report for a request handle, so nothing can use the exchange after this.
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      delete exchange;
      break;
    default:
      break;
  }
}

// HANDLES is what brings the HANDLE_CLOSING report; without it no exchange would be freed after a
// request. ALL_COMPLETIONS covers the four completions and the request error that on_status wakes
// the caller for.
constexpr DWORD kCallbackFlags = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                                 WINHTTP_CALLBACK_FLAG_HANDLES |
                                 WINHTTP_CALLBACK_FLAG_SECURE_FAILURE;

// The parts of an https URL WinHTTP asks for separately.
struct Target {
  std::wstring host;
  INTERNET_PORT port = INTERNET_DEFAULT_HTTPS_PORT;
  std::wstring object;  // path and query
};

// Splits a URL into what WinHttpConnect and WinHttpOpenRequest take. The scheme is checked here
// for each hop, so no request is opened for anything but https. The fragment is left out, as it is
// not sent to servers.
Result<Target> target_of(const Url& url) {
  if (url.scheme() != "https") return fail("only https URLs are fetched: " + url.href(true));
  if (!url.host() || url.host()->text.empty())
    return fail("the URL has no host: " + url.href(true));
  std::string host = url.host()->text;
  // The URL's text keeps the brackets of an IPv6 address, and they are cut off for WinHTTP:
  // "[::1]" has five characters, and the three from index 1 give "::1".
  if (url.host()->kind == HostKind::IPv6 && host.size() >= 2)
    host = host.substr(1, host.size() - 2);
  Target target;
  auto wide_host = wide(host);
  std::string object = url.path();
  if (url.query()) object += "?" + *url.query();
  auto wide_object = wide(object);
  if (!wide_host || !wide_object) return fail("the URL is not valid UTF-8");
  target.host = std::move(*wide_host);
  target.object = std::move(*wide_object);
  // Set only when the URL names a port; otherwise the target keeps the https default, 443.
  if (url.port()) target.port = *url.port();
  return target;
}

// What one hop brought. For a redirect with a Location the body stays empty, because exchange
// returns before reading it.
struct Answer {
  int status = 0;
  std::string reason;
  bool reason_seen = false;
  HttpHeaders headers;
  std::vector<unsigned char> body;
};

// Other 3xx codes, 304 among them, are handed to the caller as ordinary answers.
bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Finds a header by name without regard to ASCII case; of several with the same name the first
// wins. The pointer leads into `headers` and holds only while they are neither changed nor moved.
// Sizes are compared first because std::equal reads as many characters of `name` as `key` has.
const std::string* header_value(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
          return lower(a) == lower(b);
        })) {
      return &value;
    }
  }
  return nullptr;
}

}  // namespace

// Shared by all calls on one client. A request's own data lives in its Exchange and on the
// caller's stack, so the session and the two stop signals are all that calls have in common.
struct WinHttpClient::State {
  UniqueInternet session;
  // Manual-reset, unlike an exchange's event: once set it stays set and releases every waiting
  // request, not just one.
  UniqueHandle stop_event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::atomic<bool> stopped{false};

  // One request and its answer, without following redirects. `read_body` is false for an answer
  // that is a redirect, whose body nobody reads.
  Result<Answer> exchange(const Target& target, const HttpHeaders& headers, std::size_t limit);

  // Waits for the callback's next report, or for the end; false when the application has ended.
  bool wait(const Exchange& exchange) const {
    // When both events are set, the lower index is reported, so a step that has already completed
    // still counts as completed. A failed wait is also treated as the end.
    const HANDLE events[] = {exchange.done.get(), stop_event.get()};
    return WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0;
  }
};

// Runs one hop: opens the handles, attaches an Exchange, then sends, receives, reads the headers
// and reads the body, one asynchronous step at a time. Any failure returns at once, and the handle
// owners close the request on the way out.
Result<Answer> WinHttpClient::State::exchange(const Target& target, const HttpHeaders& headers,
                                              std::size_t limit) {
  // Only sets up a handle; the network is first used when the request is sent. Being declared
  // before the request, it is closed after it.
  UniqueInternet connection(WinHttpConnect(session.get(), target.host.c_str(), target.port, 0));
  if (!connection) return fail(winhttp_error_text(GetLastError()));
  UniqueInternet request(WinHttpOpenRequest(connection.get(), L"GET", target.object.c_str(),
                                            nullptr, WINHTTP_NO_REFERER,
                                            WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  if (!request) return fail(winhttp_error_text(GetLastError()));

  // Redirects are followed here, where their scheme is checked; no cookies are kept and no
  // credentials are sent on the user's behalf.
  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
  DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
  if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features,
                        sizeof(features)) ||
      !WinHttpSetOption(request.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof(logon))) {
    return fail(winhttp_error_text(GetLastError()));
  }

  std::wstring header_text;
  for (const auto& [name, value] : headers) {
    // WinHTTP takes all headers as one text, so each line carries its own CRLF.
    auto line = wide(name + ": " + value + "\r\n");
    if (!line) return fail("a request header is not valid UTF-8: " + name);
    header_text += *line;
  }
  if (!header_text.empty() &&
      !WinHttpAddRequestHeaders(request.get(), header_text.c_str(),
                                static_cast<DWORD>(header_text.size()), WINHTTP_ADDREQ_FLAG_ADD)) {
    return fail(winhttp_error_text(GetLastError()));
  }

  // From here on the callback owns the exchange: it frees it when the request handle goes.
  auto* shared = new (std::nothrow) Exchange;
  // An exchange whose event could not be created is useless, as no step could be waited for.
  // Deleting null is harmless, so one path serves both cases.
  if (shared == nullptr || !shared->done) {
    delete shared;
    return fail("out of memory while starting the request");
  }
  // The context is set before anything is sent, so that a request closed early still leads the
  // HANDLE_CLOSING report to its exchange.
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(shared);
  if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context)) ||
      WinHttpSetStatusCallback(request.get(), &on_status, kCallbackFlags, 0) ==
          WINHTTP_INVALID_STATUS_CALLBACK) {
    // Read before the delete, which could change the thread's last error. With no callback
    // installed, nobody else would free the exchange here.
    const DWORD error = GetLastError();
    delete shared;
    return fail(winhttp_error_text(error));
  }
  Exchange& state = *shared;

  // Adds the certificate's details to the general text, for example "A security error occurred:
  // the certificate has expired".
  const auto failure = [&state](DWORD error) -> std::string {
    if (error == ERROR_WINHTTP_SECURE_FAILURE && state.secure_flags != 0) {
      return winhttp_error_text(error) + ": " + certificate_failure_text(state.secure_flags);
    }
    return winhttp_error_text(error);
  };
  // Each step: start it, then wait for its completion (or its error) from the callback.
  const auto step = [&](BOOL started) -> Result<void> {
    // A call that did not start brings no completion, so waiting for one would block until the
    // application ends. Its error is in GetLastError, while later ones arrive through the
    // exchange.
    if (!started) return fail(failure(GetLastError()));
    if (!wait(state)) return fail(kStopped);
    if (state.error != ERROR_SUCCESS) return fail(failure(state.error));
    return {};
  };

  if (auto sent = step(WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                          WINHTTP_NO_REQUEST_DATA, 0, 0, context));
      !sent) {
    return std::unexpected(sent.error());
  }
  if (auto received = step(WinHttpReceiveResponse(request.get(), nullptr)); !received) {
    return std::unexpected(received.error());
  }

  Answer answer;
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return fail(winhttp_error_text(GetLastError()));
  }
  answer.status = static_cast<int>(status);

  // Asked twice: the first call has no buffer and is expected to fail with
  // ERROR_INSUFFICIENT_BUFFER, leaving the needed size in bytes.
  size = 0;
  WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                      WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return fail(winhttp_error_text(GetLastError()));
  // The size is in bytes and the string counts characters: 200 bytes give 100 characters, plus one
  // spare.
  std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(raw.size() * sizeof(wchar_t));
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF,
                           WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return fail(winhttp_error_text(GetLastError()));
  }
  // After success the size no longer counts the terminating null, so this cuts the null and the
  // spare character off.
  raw.resize(size / sizeof(wchar_t));
  const std::string block = header_bytes(raw);
  std::string_view rest = block;
  bool first = true;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // Lines are cut at '\n', so the '\r' before it is still there when the parsing helpers get
    // them. Without a '\n', the rest is the last line.
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Only the first line may be the status line; if it does not read as one, it is tried as a
    // header field like the others.
    if (first) {
      first = false;
      if (const auto reason = http_status_line_reason(line)) {
        answer.reason = std::string(*reason);
        answer.reason_seen = true;
        continue;
      }
    }
    if (const auto field = http_header_field(line)) {
      answer.headers.emplace_back(std::string(field->name), std::string(field->value));
    }
  }
  // get() tests the same two conditions before following. They have to stay alike, or get() would
  // return an answer whose body was never read. A redirect status without a Location is read to
  // its end like any other answer.
  if (is_redirect(answer.status) && header_value(answer.headers, "Location") != nullptr) {
    return answer;
  }

  const auto too_large = [limit] {
    return fail("the response body is larger than " + std::to_string(limit) + " bytes");
  };
  if (const std::string* announced = header_value(answer.headers, "Content-Length")) {
    std::uint64_t length = 0;
    bool number = !announced->empty();
    for (const char c : *announced) {
      // The bound is checked before multiplying: a length of at most (UINT64_MAX - 9) / 10 can
      // still take any digit without overflow. A value with other characters, or too long, is
      // ignored as an announcement, and the limit is then kept by the loop below.
      if (c < '0' || c > '9' || length > (UINT64_MAX - 9) / 10) {
        number = false;
        break;
      }
      length = length * 10 + static_cast<unsigned>(c - '0');
    }
    // Refuses an oversized body before any of it is read or memory is set aside for it.
    if (number && length > limit) return too_large();
    // The announced length only sets memory aside; what arrives is counted separately below.
    if (number) {
      try {
        answer.body.reserve(static_cast<std::size_t>(length));
      } catch (const std::bad_alloc&) {
        return fail("out of memory while receiving the response");
      }
    }
  }
  for (;;) {
    if (auto available = step(WinHttpQueryDataAvailable(request.get(), nullptr)); !available) {
      return std::unexpected(available.error());
    }
    const DWORD count = state.bytes;
    if (count == 0) break;
    // The body never exceeds the limit here, so the subtraction cannot wrap. With a limit of 100
    // and 60 bytes held, 40 more are taken and 41 are refused.
    if (count > limit - answer.body.size()) return too_large();
    const std::size_t offset = answer.body.size();
    try {
      answer.body.resize(offset + count);
    } catch (const std::bad_alloc&) {
      return fail("out of memory while receiving the response");
    }
    if (auto read =
            step(WinHttpReadData(request.get(), answer.body.data() + offset, count, nullptr));
        !read) {
      return std::unexpected(read.error());
    }
    // A read may bring less than was announced as available, so the body is cut back to what came:
    // 100 bytes held, 50 offered and 30 read leave 130.
    answer.body.resize(offset + state.bytes);
    if (state.bytes == 0) break;
  }
  return answer;
}

WinHttpClient::WinHttpClient() : state_(std::make_unique<State>()) {}

// Defined here, where State is a complete type and can be destroyed.
WinHttpClient::~WinHttpClient() = default;

Result<std::shared_ptr<WinHttpClient>> WinHttpClient::create() {
  std::shared_ptr<WinHttpClient> client(new WinHttpClient());
  // A missing event would make every wait fail, and each request would then report that the
  // application has ended.
  if (!client->state_->stop_event) return fail(system_error_text(GetLastError()));
  // The system's proxy settings, found automatically where it can (Windows 8.1 and later), else
  // the configured ones.
  HINTERNET session =
      WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                  WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  if (session == nullptr) {
    session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  }
  if (session == nullptr) return fail(winhttp_error_text(GetLastError()));
  // The client owns the session from here on, so the failure return below closes it too.
  client->state_->session.reset(session);
  // TLS 1.2 and 1.3 as Windows 10 and 11 offer them; a system that does not know 1.3 (older
  // Windows 10) refuses the flag, and one whose default is older (Wine) needs 1.2 named.
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (!WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols))) {
    protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    if (!WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                          sizeof(protocols))) {
      return fail(winhttp_error_text(GetLastError()));
    }
  }
  return client;
}

// The flag turns away calls that have yet to start, the event wakes those already waiting. Nothing
// clears either, so a stopped client stays stopped.
void WinHttpClient::stop() {
  state_->stopped.store(true);
  SetEvent(state_->stop_event.get());
}

// Blocks the calling thread until the final answer, an error or stop(). HTTP error statuses are
// returned as responses; failures are kept for bad URLs, transport errors, refused redirects and
// bodies over the limit.
Result<HttpResponse> WinHttpClient::get(const HttpRequest& request) {
  if (state_->stopped.load()) return fail(kStopped);
  auto url = Url::parse(request.url);
  if (!url) return fail("not a URL: " + request.url);
  // A copy, since a redirect may strip headers from it. What is stripped stays off for all later
  // hops, even one that leads back to the first server.
  HttpHeaders headers = request.headers;
  for (int redirects = 0;; ++redirects) {
    auto target = target_of(*url);
    if (!target) return std::unexpected(target.error());
    auto answer = state_->exchange(*target, headers, request.max_body_bytes);
    if (!answer) return std::unexpected(answer.error());
    const std::string* location = header_value(answer->headers, "Location");
    if (is_redirect(answer->status) && location != nullptr) {
      // The tenth redirect arrives with the count at 9 and is followed; the eleventh finds it at
      // 10 and fails.
      if (redirects >= kMaxRedirects) return fail("more than 10 redirects");
      // Resolved against the current URL, so a relative location such as "/b" stays on the same
      // server.
      auto next = Url::parse(*location, &*url);
      if (!next) return fail("the redirect's location is not a URL: " + *location);
      if (next->scheme() != "https") {
        return fail("a redirect to a URL that is not https was refused: " + next->href(true));
      }
      // Credentials and cookies meant for one server do not go to another.
      if (next->origin() != url->origin()) {
        std::erase_if(headers, [](const auto& header) {
          const std::string& name = header.first;
          const auto is = [&name](std::string_view other) {
            return name.size() == other.size() &&
                   std::equal(name.begin(), name.end(), other.begin(),
                              [](char a, char b) { return (a | 0x20) == (b | 0x20); });
          };
          return is("Authorization") || is("Cookie");
        });
      }
      url = std::move(next);
      continue;
    }
    HttpResponse response;
    response.status = answer->status;
    // A server may send no reason, as HTTP/2 has none; the standard phrase for the status then
    // takes its place.
    response.reason = answer->reason_seen && !answer->reason.empty()
                          ? std::move(answer->reason)
                          : std::string(http_reason_phrase(response.status));
    response.headers = std::move(answer->headers);
    response.body = std::move(answer->body);
    return response;
  }
}

}  // namespace qv::platform::win32
