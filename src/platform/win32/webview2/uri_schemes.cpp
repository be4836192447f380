// The local content scheme of a WebView2 web view: its requests answered from the built-in
// files in WebResourceRequested.
#include "platform/win32/webview2/web_view_host.h"

namespace qv::platform::win32::webview2 {
void WebView2View::add_resource_handlers() {
  if (closed_ || !web_view_) return;
  const std::weak_ptr<WebView2View*> alive = self_;
  ICoreWebView2* const core = web_view_.get();
  listen<ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*>(
      core, &ICoreWebView2::add_WebResourceRequested, &ICoreWebView2::remove_WebResourceRequested,
      IID_ICoreWebView2WebResourceRequestedEventHandler,
      [alive](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        const std::shared_ptr<WebView2View*> view = alive.lock();
        if (!view || *view == nullptr) return S_OK;
        return (*view)->web_resource_requested(args);
      },
      handler_removals_);
  // Requests of frames too, where the engine can say so (the plain filter covers the top-level
  // document's alone). Workers' requests are raised in every web view of the environment, so
  // only the main web view asks for them, and each is answered once.
  const ComPtr<ICoreWebView2_22> with_sources = query<ICoreWebView2_22>(core, IID_ICoreWebView2_22);
  const COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds =
      popup_ ? COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT
             : COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL;
  for (const std::wstring& filter : web_resource_filters()) {
    if (with_sources) {
      with_sources->AddWebResourceRequestedFilterWithRequestSourceKinds(
          filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, kinds);
    } else {
      core->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    }
  }
}

ComPtr<ICoreWebView2WebResourceResponse> WebView2View::respond(int status,
                                                               const std::string& content_type,
                                                               const std::string& body) {
  // The engine reads the headers as lines apart by a line feed each.
  std::string header_text;
  if (!content_type.empty()) header_text += "Content-Type: " + content_type;
  ComPtr<IStream> stream;
  *stream.put() =
      SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size()));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const Result<std::wstring> wide_headers = wide(header_text);
  const wchar_t* reason = status == 200 ? L"OK" : L"Not Found";
  if (!stream || !wide_headers || !environment_ ||
      FAILED(environment_->CreateWebResourceResponse(stream.get(), status, reason,
                                                     wide_headers->c_str(), response.put()))) {
    response.reset();
  }
  return response;
}

HRESULT WebView2View::web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
  LPWSTR raw_uri = nullptr;
  if (FAILED(request->get_Uri(&raw_uri))) return S_OK;
  const std::optional<Url> url = Url::parse(text_of(take_engine_string(raw_uri)));
  // The built-in pages: what the filters let through and nothing else.
  if (!url || url->scheme() != kLocalScheme) return S_OK;
  Result<LocalContent> content =
      answer_local_content(url->hostname(), url->path(), engine_.app().config().builtin_files);
  const ComPtr<ICoreWebView2WebResourceResponse> response =
      content ? respond(200, content->content_type, content->body)
              : respond(404, "text/plain; charset=utf-8", content.error());
  if (response) args->put_Response(response.get());
  return S_OK;
}

}  // namespace qv::platform::win32::webview2
