/*
 * Answers the requests that web views make on the local content scheme and the IPC scheme.
 * register_uri_schemes() ties both handlers to a context, with the IpcHost as their data; each
 * collects what the request says, asks the host, and finishes the request before it returns. For
 * IPC, identify_caller() adds the labels that set_caller_labels() stored on the view, so they have
 * to be set before the page makes its first call.
 */
#include "platform/gtk/uri_schemes.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/local_content.h"
#include "platform/web_constants.h"

namespace qv::platform::gtk {
namespace {

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, code, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type,
            const std::string& body,
            const std::vector<std::pair<std::string, std::string>>& headers) {
  const auto length = static_cast<gint64>(body.size());
  // Copies the body, because the engine may read the stream after finish() has returned and the
  // caller's string is gone.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  if (!content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  }
  if (!headers.empty()) {
    // The response takes ownership of the headers.
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) {
      soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_local_content(WebKitURISchemeRequest* request, gpointer data) {
  const auto& host = *static_cast<const IpcHost*>(data);
  // ENCODED keeps percent escapes in the components as they are. A URI that does not parse leads
  // to an empty host text, which answer_local_content() then judges.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  const char* uri_host = uri != nullptr ? g_uri_get_host(uri) : nullptr;
  // Copied before the unref, since the host text belongs to `uri`.
  const std::string host_text = uri_host != nullptr ? uri_host : "";
  if (uri != nullptr) g_uri_unref(uri);
  const char* path = webkit_uri_scheme_request_get_path(request);
  Result<LocalContent> content =
      answer_local_content(host_text, path != nullptr ? path : "", host.builtin_files());
  if (!content) {
    finish_with_error(request, G_IO_ERROR_NOT_FOUND, content.error().c_str());
    return;
  }
  std::vector<std::pair<std::string, std::string>> headers;
  const std::string link = host.start_document_link(webkit_uri_scheme_request_get_web_view(request),
                                                    webkit_uri_scheme_request_get_uri(request));
  if (!link.empty()) headers.emplace_back("Link", link);
  finish(request, 200, content->content_type, content->body, headers);
}

// An absent body is an empty string; nullopt means a read error or a body given up for its length,
// so the two cases stay apart.
std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
  GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  std::string body;
  if (!stream) return body;
  char chunk[16 * 1024];
  while (true) {
    gsize read = 0;
    if (!g_input_stream_read_all(stream.get(), chunk, sizeof chunk, &read, nullptr, nullptr)) {
      return std::nullopt;
    }
    body.append(chunk, read);
    // A successful read_all comes back short only at the end of the stream. A body of 40000 bytes,
    // if the limit allows it, arrives as 16384, 16384 and 7232; one of exactly 16384 needs a
    // second, empty read.
    if (read < sizeof chunk) return body;
    if (body.size() > kMaxCallArgumentsBytes) return std::nullopt;
  }
}

void serve_ipc(WebKitURISchemeRequest* request, gpointer data) {
  auto& host = *static_cast<IpcHost*>(data);
  // The engine sets Origin itself from the calling document; page script cannot choose it.
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin =
      headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const char* method = webkit_uri_scheme_request_get_http_method(request);

  IpcRequest ipc;
  ipc.method = method != nullptr ? method : "GET";
  ipc.uri = webkit_uri_scheme_request_get_uri(request);
  if (origin != nullptr) ipc.origin = origin;
  // The body is read only if the host asks for it. The closure holds the bare request pointer, so
  // it must not be kept after answer_ipc() returns.
  ipc.read_body = [request] { return read_body(request); };
  identify_caller(ipc, webkit_uri_scheme_request_get_web_view(request));
  const IpcResponse response = host.answer_ipc(ipc);
  finish(request, response.status, response.content_type, response.body, response.headers);
}

}  // namespace

namespace {

constexpr char kCallerLabelsKey[] = "quorvane-caller-labels";

struct CallerLabels {
  std::string window;
  std::string web_view;
};

}  // namespace

// Setting labels again replaces the old pair, which GLib deletes through the callback, as it does
// when the view is finalised.
void set_caller_labels(WebKitWebView* web_view, std::string window_label,
                       std::string webview_label) {
  g_object_set_data_full(G_OBJECT(web_view), kCallerLabelsKey,
                         new CallerLabels{std::move(window_label), std::move(webview_label)},
                         [](gpointer labels) { delete static_cast<CallerLabels*>(labels); });
}

// Without a view the request stays unnamed; a view without labels still gets its top_level_url
// filled in.
void identify_caller(IpcRequest& request, WebKitWebView* web_view) {
  if (web_view == nullptr) return;
  if (const auto* labels = static_cast<const CallerLabels*>(
          g_object_get_data(G_OBJECT(web_view), kCallerLabelsKey))) {
    request.window_label = labels->window;
    request.webview_label = labels->web_view;
  }
  if (const char* shown = webkit_web_view_get_uri(web_view)) request.top_level_url = shown;
}

void register_uri_schemes(WebKitWebContext* context, IpcHost& host) {
  // The handlers cast the data pointer back to IpcHost*, so exactly that type must go in: a
  // pointer to a class with several bases could differ in address. The scheme names are passed as
  // C strings and have to be NUL-terminated.
  webkit_web_context_register_uri_scheme(context, kLocalScheme.data(), &serve_local_content, &host,
                                         nullptr);
  webkit_web_context_register_uri_scheme(context, kIpcScheme.data(), &serve_ipc, &host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {kLocalScheme.data(), kIpcScheme.data()}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

}  // namespace qv::platform::gtk
