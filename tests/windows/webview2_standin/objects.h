// The stand-in's small objects: event registries, deferrals, headers, requests and responses,
// and every event's arguments. The engine's own objects (environment, controller, web view,
// settings, frames) are in engine.cpp.
#pragma once

#include <shlwapi.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "standin.h"
#include "stubs.h"

namespace standin {

// A report of one call the program made on a stand-in object.
void call(const char* method, int view, Json extra = Json::object());

// The handlers the program registered for the events of one object, in registration order.
class Events {
 public:
  // The event name is the key that raise compares later. STANDIN_EVENT passes the bare name, such
  // as StateChanged, while method carries the full name with the interface and the add_ prefix.
  HRESULT add(const char* method, int view, const char* event, IUnknown* handler,
              EventRegistrationToken* token);
  HRESULT remove(const char* method, int view, const char* event, EventRegistrationToken token);
  // Calls every handler of `event` (those registered when it starts); returns how many.
  template <typename Handler, typename Sender, typename Args>
  int raise(const char* event, Sender* sender, Args* args) {
    // The handlers are copied out before the first Invoke, so a handler may add or remove
    // registrations without disturbing the loop that calls them. One removed while the event is
    // being raised is still called this time, and one added waits for the next raise.
    std::vector<Ref<IUnknown>> handlers;
    for (const Entry& entry : entries_) {
      if (entry.event == event) handlers.push_back(entry.handler);
    }
    for (const Ref<IUnknown>& handler : handlers) {
      // The handler is stored as a bare IUnknown and the downcast is unchecked, so the caller must
      // name the handler type that STANDIN_EVENT declared for this event. The HRESULT of Invoke is
      // ignored: a failing handler does not stop the ones after it.
      static_cast<Handler*>(handler.get())->Invoke(sender, args);
    }
    // Counts the copied list, so 0 means that nobody was registered when the raise began, whatever
    // the handlers did to entries_ since.
    return static_cast<int>(handlers.size());
  }
  int count() const { return static_cast<int>(entries_.size()); }
  int count(const std::string& event) const;
  Json by_event() const;
  void clear() { entries_.clear(); }

 private:
  // One registration. Several entries may carry the same event name, so removal needs the token to
  // tell them apart.
  struct Entry {
    std::string event;
    INT64 token;
    Ref<IUnknown> handler;
  };
  std::vector<Entry> entries_;
};

// add_/remove_ of one event, kept in the class's `events_` and reported with its view.
#define STANDIN_EVENT(owner, Name, HandlerType)                                             \
  HRESULT STDMETHODCALLTYPE add_##Name(HandlerType* handler, EventRegistrationToken* token) \
      override {                                                                            \
    return events_.add(#owner "::add_" #Name, view_, #Name, handler, token);                \
  }                                                                                         \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken token) override {          \
    return events_.remove(#owner "::remove_" #Name, view_, #Name, token);                   \
  }

// A getter of a plain value, reported.
#define STANDIN_GET(owner, Name, Type, value)                \
  HRESULT STDMETHODCALLTYPE get_##Name(Type* out) override { \
    call(#owner "::get_" #Name, view_);                      \
    if (out == nullptr) return E_POINTER;                    \
    *out = (value);                                          \
    return S_OK;                                             \
  }
// The text form of STANDIN_GET. The value is an expression evaluated at each call, so it shows the
// current state of the object, and the class must have a view_. The report comes before the null
// check, so a call with a null out pointer is reported too. By the WebView2 convention the caller
// owns the string it receives and frees it with CoTaskMemFree.
#define STANDIN_GET_TEXT(owner, Name, value)                   \
  HRESULT STDMETHODCALLTYPE get_##Name(LPWSTR* out) override { \
    call(#owner "::get_" #Name, view_);                        \
    if (out == nullptr) return E_POINTER;                      \
    *out = engine_string(value);                               \
    return S_OK;                                               \
  }

// What an event waits for before the engine acts on its outcome: the handlers' return, then every
// deferral they took.
struct Pending {
  // Deferrals taken and not yet ended. While this is above zero the event cannot settle, even
  // after the handlers have returned.
  int open = 0;
  // Set once the handlers have returned, not when the event starts. Until then open may be zero
  // merely because no handler has asked for a deferral yet.
  bool raised = false;
  // Stays true after the deferrals end, so that outcome can tell an event that was deferred from
  // one that never was.
  bool taken = false;
  bool completed = false;
  // What to do with the outcome. It has to be in place before the last condition is met, because
  // settle does nothing when it finds it empty and nothing else calls it again.
  std::function<void()> settled;
  // Called by the Deferral constructor, so the count has already risen when the handler receives
  // the object.
  void begin() {
    ++open;
    taken = true;
  }
  void end() {
    // Only the end that brings the count to zero settles. With two deferrals the first end goes
    // from 2 to 1 and stops here, and the second reaches 0. An end without a matching begin is
    // ignored and cannot make the count negative.
    if (open > 0 && --open == 0) {
      completed = true;
      settle();
    }
  }
  // To be called once every handler has been invoked. If no deferral was taken, or all have ended
  // by now, this is the call that settles the event; otherwise the last end does it.
  void handlers_returned() {
    raised = true;
    settle();
  }
  void settle() {
    // Both paths, the handlers' return and the last deferral's end, arrive here, and whichever
    // comes second passes the test. The exchange empties settled, so the continuation is posted
    // once even if settle runs again. It is posted rather than called, so it does not run inside
    // the caller's stack.
    if (raised && open == 0 && settled) post(std::exchange(settled, nullptr));
  }
  // An event without deferrals counts as completed: taken is false, completed true. With a
  // deferral still open the pair is true and false, and once the last one ends both are true.
  Json outcome() const {
    return Json::object({{"taken", taken}, {"completed", !taken || completed}});
  }
};

// The program's side of one begin and end pair on a Pending. Each GetDeferral makes its own
// object, so several handlers can hold up the same event independently.
class Deferral final : public Object<Stub_ICoreWebView2Deferral> {
 public:
  // Counting here, and not when the program first uses the object, closes the gap in which the
  // handler has returned but its deferral is not yet known.
  Deferral(int view, std::shared_ptr<Pending> pending) : view_(view), pending_(std::move(pending)) {
    pending_->begin();
  }
  ~Deferral() override {
    // Released without Complete: the engine would wait for ever; the test sees it as never done.
  }
  HRESULT STDMETHODCALLTYPE Complete() override {
    call("ICoreWebView2Deferral::Complete", view_);
    // A second Complete fails without posting another end. Otherwise one deferral completed twice
    // would use up the count of another that is still open.
    if (done_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    done_ = true;
    // The engine goes on later, not inside the program's call.
    post([pending = pending_] { pending->end(); });
    return S_OK;
  }

 private:
  int view_;
  // Shared with the event's arguments. The task posted by Complete takes its own copy of the
  // pointer, so the count is still there when it runs, even if the program has released both the
  // deferral and the arguments by then.
  std::shared_ptr<Pending> pending_;
  bool done_ = false;
};

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

Json headers_json(const HeaderList& headers);
bool same_name(const std::wstring& a, const std::wstring& b);

// Walks a list of its own, handed over by value, so headers set or removed after the iterator was
// made do not show up in it or shift its position.
class HeaderIterator final : public Object<Stub_ICoreWebView2HttpHeadersCollectionIterator> {
 public:
  HeaderIterator(int view, HeaderList headers) : view_(view), headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
    if (name == nullptr || value == nullptr) return E_POINTER;
    // Reached with an empty list, or after MoveNext has stepped past the last header. Neither
    // output is written in that case.
    if (at_ >= headers_.size()) return HRESULT_FROM_WIN32(ERROR_INVALID_INDEX);
    *name = engine_string(headers_[at_].first);
    *value = engine_string(headers_[at_].second);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
    if (has == nullptr) return E_POINTER;
    *has = at_ < headers_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) override {
    if (has_next == nullptr) return E_POINTER;
    // The position stops at the size of the list. With two headers MoveNext goes from 0 to 1 and
    // says TRUE, then from 1 to 2 and says FALSE; further calls stay at 2, still succeed and still
    // say FALSE.
    if (at_ < headers_.size()) ++at_;
    *has_next = at_ < headers_.size();
    return S_OK;
  }

 private:
  int view_;
  HeaderList headers_;
  // Starts on the first header, so GetCurrentHeader may be called before any MoveNext. A value
  // equal to the size means past the end.
  std::size_t at_ = 0;
};

// Request and response headers share their reading; the request's may be changed too.
template <typename Stub>
class Headers : public Object<Stub> {
 public:
  Headers(int view, HeaderList headers) : view_(view), headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    if (name == nullptr || value == nullptr) return E_POINTER;
    // The first match wins, so with a repeated header this gives the one added earliest.
    // GetHeaders is the way to see them all.
    for (const auto& [key, text] : headers_) {
      if (same_name(key, name)) {
        *value = engine_string(text);
        return S_OK;
      }
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** out) override {
    if (name == nullptr || out == nullptr) return E_POINTER;
    // Collects every match in list order. A name that is not there gives an empty iterator and
    // S_OK, unlike GetHeader, which fails with ERROR_NOT_FOUND.
    HeaderList found;
    for (const auto& header : headers_) {
      if (same_name(header.first, name)) found.push_back(header);
    }
    *out = new HeaderIterator(view_, std::move(found));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
    if (name == nullptr || value == nullptr) return E_POINTER;
    *value = FALSE;
    for (const auto& header : headers_) {
      if (same_name(header.first, name)) *value = TRUE;
    }
    return S_OK;
  }
  // The iterator receives a copy of the whole list, so the program may call SetHeader or
  // RemoveHeader while it is still walking.
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override {
    if (out == nullptr) return E_POINTER;
    *out = new HeaderIterator(view_, headers_);
    return S_OK;
  }
  const HeaderList& list() const { return headers_; }

 protected:
  int view_;
  HeaderList headers_;
};

class RequestHeaders final : public Headers<Stub_ICoreWebView2HttpRequestHeaders> {
 public:
  using Headers::Headers;
  // Replaces by removing and appending, so the name ends up with a single value and moves to the
  // end of the list: A:1, B:2 with A set to 3 becomes B:2, A:3.
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override {
    call("ICoreWebView2HttpRequestHeaders::SetHeader", view_,
         Json::object({{"name", utf8(name)}, {"value", utf8(value)}}));
    if (name == nullptr || value == nullptr) return E_POINTER;
    // Removes every earlier header of that name, not only the first. RemoveHeader makes no report
    // of its own, so the program's one call appears as one.
    RemoveHeader(name);
    headers_.emplace_back(name, value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override {
    if (name == nullptr) return E_POINTER;
    // Succeeds even when nothing matched, so the program need not ask Contains first.
    std::erase_if(headers_, [name](const auto& header) { return same_name(header.first, name); });
    return S_OK;
  }
};

class ResponseHeaders final : public Headers<Stub_ICoreWebView2HttpResponseHeaders> {
 public:
  using Headers::Headers;
  // Keeps any earlier header of the same name, which repeated ones such as Set-Cookie depend on.
  // GetHeader goes on returning the earliest, and GetHeaders returns each of them.
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override {
    call("ICoreWebView2HttpResponseHeaders::AppendHeader", view_,
         Json::object({{"name", utf8(name)}, {"value", utf8(value)}}));
    if (name == nullptr || value == nullptr) return E_POINTER;
    headers_.emplace_back(name, value);
    return S_OK;
  }
};

// The bytes of a stream from its start (the stream is left at its end).
std::string read_all(IStream* stream);
Ref<IStream> memory_stream(const std::string& bytes);

// The request as the handlers see it. It is mutable: what the put_ methods and the header object
// change is stored here, so a later handler of the same event reads the earlier one's edits.
class WebResourceRequest final : public Object<Stub_ICoreWebView2WebResourceRequest> {
 public:
  WebResourceRequest(int view, std::wstring uri, std::wstring method, std::string body,
                     HeaderList headers)
      : view_(view),
        uri_(std::move(uri)),
        method_(std::move(method)),
        headers_(make<RequestHeaders>(view, std::move(headers))) {
    // An empty body leaves content_ unset rather than pointing to an empty stream, which is why
    // get_Content tests it before seeking.
    if (!body.empty()) content_ = memory_stream(body);
  }
  STANDIN_GET_TEXT(ICoreWebView2WebResourceRequest, Uri, uri_)
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override {
    call("ICoreWebView2WebResourceRequest::put_Uri", view_, Json::object({{"uri", utf8(uri)}}));
    // A null pointer becomes the empty string, since assigning null to a std::wstring is undefined
    // behaviour. The other text setters that store a value here do the same.
    uri_ = uri != nullptr ? uri : L"";
    return S_OK;
  }
  STANDIN_GET_TEXT(ICoreWebView2WebResourceRequest, Method, method_)
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override {
    call("ICoreWebView2WebResourceRequest::put_Method", view_,
         Json::object({{"method", utf8(method)}}));
    method_ = method != nullptr ? method : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    call("ICoreWebView2WebResourceRequest::get_Content", view_);
    // The same stream object is handed out each time and reading moves its position. Without the
    // rewind a second reader would start where the first stopped and could find nothing left.
    if (content_) content_->Seek({}, STREAM_SEEK_SET, nullptr);
    return content_.hand_out(content);
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
    call("ICoreWebView2WebResourceRequest::put_Content", view_);
    // Takes a reference of its own, as the program may release its stream as soon as the call
    // returns. The previous body is dropped.
    content_ = Ref<IStream>::retain(content);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    call("ICoreWebView2WebResourceRequest::get_Headers", view_);
    return headers_.hand_out(headers);
  }

 private:
  int view_;
  std::wstring uri_;
  std::wstring method_;
  Ref<IStream> content_;
  // One object for the life of the request, so a SetHeader made through one get_Headers call is
  // seen through the next.
  Ref<RequestHeaders> headers_;
};

// The answer a program builds for a request. Status, reason, headers and content are stored
// independently: changing the status code leaves the reason phrase as it was.
class WebResourceResponse final : public Object<Stub_ICoreWebView2WebResourceResponse> {
 public:
  // The content comes as a plain pointer and is retained here, so the caller keeps its own
  // reference and must still release it.
  WebResourceResponse(IStream* content, int status, std::wstring reason, HeaderList headers)
      : content_(Ref<IStream>::retain(content)),
        status_(status),
        reason_(std::move(reason)),
        headers_(make<ResponseHeaders>(0, std::move(headers))) {}
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    call("ICoreWebView2WebResourceResponse::get_Content", view_);
    return content_.hand_out(content);
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
    call("ICoreWebView2WebResourceResponse::put_Content", view_);
    content_ = Ref<IStream>::retain(content);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override {
    call("ICoreWebView2WebResourceResponse::get_Headers", view_);
    return headers_.hand_out(headers);
  }
  STANDIN_GET(ICoreWebView2WebResourceResponse, StatusCode, int, status_)
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
    call("ICoreWebView2WebResourceResponse::put_StatusCode", view_,
         Json::object({{"status", status}}));
    status_ = status;
    return S_OK;
  }
  STANDIN_GET_TEXT(ICoreWebView2WebResourceResponse, ReasonPhrase, reason_)
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
    call("ICoreWebView2WebResourceResponse::put_ReasonPhrase", view_,
         Json::object({{"reason", utf8(reason)}}));
    reason_ = reason != nullptr ? reason : L"";
    return S_OK;
  }
  // What the engine would give the page, for the report.
  Json describe() const;

 private:
  // The constructor takes no view, so this stays 0 and the reports of a response, and of its
  // headers, carry view 0 whichever view it is later used for.
  int view_ = 0;
  Ref<IStream> content_;
  int status_;
  std::wstring reason_;
  Ref<ResponseHeaders> headers_;
};

// Arguments with a decision in them: the handlers may set Cancel, edit the request headers or name
// extra frame ancestors, and whoever raised the event reads the result afterwards. There is no
// Pending here, so the decision has to be made before the handlers return.
class NavigationStartingArgs final : public Object<Stub_ICoreWebView2NavigationStartingEventArgs3> {
 public:
  NavigationStartingArgs(
      int view, std::wstring uri, bool user, bool redirected, UINT64 id, HeaderList headers,
      COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT)
      : view_(view),
        uri_(std::move(uri)),
        user_(user),
        redirected_(redirected),
        id_(id),
        headers_(make<RequestHeaders>(view, std::move(headers))),
        kind_(kind) {}
  STANDIN_GET_TEXT(ICoreWebView2NavigationStartingEventArgs, Uri, uri_)
  STANDIN_GET(ICoreWebView2NavigationStartingEventArgs, IsUserInitiated, BOOL, user_)
  STANDIN_GET(ICoreWebView2NavigationStartingEventArgs, IsRedirected, BOOL, redirected_)
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** out) override {
    call("ICoreWebView2NavigationStartingEventArgs::get_RequestHeaders", view_);
    return headers_.hand_out(out);
  }
  STANDIN_GET(ICoreWebView2NavigationStartingEventArgs, Cancel, BOOL, cancel_)
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    call("ICoreWebView2NavigationStartingEventArgs::put_Cancel", view_,
         Json::object({{"cancel", cancel != FALSE}}));
    // Stored as given, while the report and cancelled() reduce it to a bool. After put_Cancel(2)
    // the getter returns 2 and both of the others say true.
    cancel_ = cancel;
    return S_OK;
  }
  STANDIN_GET(ICoreWebView2NavigationStartingEventArgs, NavigationId, UINT64, id_)
  STANDIN_GET_TEXT(ICoreWebView2NavigationStartingEventArgs2, AdditionalAllowedFrameAncestors,
                   ancestors_)
  HRESULT STDMETHODCALLTYPE put_AdditionalAllowedFrameAncestors(LPCWSTR value) override {
    call("ICoreWebView2NavigationStartingEventArgs2::put_AdditionalAllowedFrameAncestors", view_,
         Json::object({{"value", utf8(value)}}));
    ancestors_ = value != nullptr ? value : L"";
    return S_OK;
  }
  STANDIN_GET(ICoreWebView2NavigationStartingEventArgs3, NavigationKind,
              COREWEBVIEW2_NAVIGATION_KIND, kind_)
  bool cancelled() const { return cancel_ != FALSE; }

 private:
  int view_;
  std::wstring uri_;
  BOOL user_;
  BOOL redirected_;
  // The number by which a program matches this event with ContentLoading, DOMContentLoaded and
  // NavigationCompleted, so the same value must be passed to the arguments of all four for one
  // navigation.
  UINT64 id_;
  Ref<RequestHeaders> headers_;
  COREWEBVIEW2_NAVIGATION_KIND kind_;
  // The navigation goes ahead unless a handler says otherwise. With several handlers the last
  // put_Cancel decides, so a later one can undo an earlier cancel.
  BOOL cancel_ = FALSE;
  std::wstring ancestors_;
};

class ContentLoadingArgs final : public Object<Stub_ICoreWebView2ContentLoadingEventArgs> {
 public:
  ContentLoadingArgs(int view, UINT64 id, bool error_page)
      : view_(view), id_(id), error_page_(error_page) {}
  STANDIN_GET(ICoreWebView2ContentLoadingEventArgs, IsErrorPage, BOOL, error_page_)
  STANDIN_GET(ICoreWebView2ContentLoadingEventArgs, NavigationId, UINT64, id_)

 private:
  int view_;
  UINT64 id_;
  // Held as a BOOL though it is passed as a bool, so the getter gives exactly 0 or 1.
  BOOL error_page_;
};

class SourceChangedArgs final : public Object<Stub_ICoreWebView2SourceChangedEventArgs> {
 public:
  explicit SourceChangedArgs(int view) : view_(view) {}
  // A constant, so a move within the same document, for which WebView2 reports FALSE, cannot be
  // expressed with this object.
  STANDIN_GET(ICoreWebView2SourceChangedEventArgs, IsNewDocument, BOOL, TRUE)

 private:
  int view_;
};

class DomContentLoadedArgs final : public Object<Stub_ICoreWebView2DOMContentLoadedEventArgs> {
 public:
  DomContentLoadedArgs(int view, UINT64 id) : view_(view), id_(id) {}
  STANDIN_GET(ICoreWebView2DOMContentLoadedEventArgs, NavigationId, UINT64, id_)

 private:
  int view_;
  UINT64 id_;
};

// Success, error status and HTTP status are three separate inputs and are not checked against each
// other. The creator must pass a consistent set, because a program may look at just one of them.
class NavigationCompletedArgs final
    : public Object<Stub_ICoreWebView2NavigationCompletedEventArgs2> {
 public:
  NavigationCompletedArgs(int view, UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status,
                          int http_status)
      : view_(view), id_(id), success_(success), status_(status), http_status_(http_status) {}
  STANDIN_GET(ICoreWebView2NavigationCompletedEventArgs, IsSuccess, BOOL, success_)
  STANDIN_GET(ICoreWebView2NavigationCompletedEventArgs, WebErrorStatus,
              COREWEBVIEW2_WEB_ERROR_STATUS, status_)
  STANDIN_GET(ICoreWebView2NavigationCompletedEventArgs, NavigationId, UINT64, id_)
  STANDIN_GET(ICoreWebView2NavigationCompletedEventArgs2, HttpStatusCode, int, http_status_)

 private:
  int view_;
  UINT64 id_;
  BOOL success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
  int http_status_;
};

class WebMessageArgs final : public Object<Stub_ICoreWebView2WebMessageReceivedEventArgs2> {
 public:
  WebMessageArgs(int view, std::wstring source, std::wstring json)
      : view_(view), source_(std::move(source)), json_(std::move(json)) {}
  STANDIN_GET_TEXT(ICoreWebView2WebMessageReceivedEventArgs, Source, source_)
  STANDIN_GET_TEXT(ICoreWebView2WebMessageReceivedEventArgs, WebMessageAsJson, json_)
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override;

 private:
  int view_;
  std::wstring source_;
  // The message as JSON text, so a string keeps its quotes and escapes: a page that posts hi is
  // represented here by "hi", quotes included.
  std::wstring json_;
};

// Reads the features straight from the test's JSON. A menu bar, status bar, toolbar or scroll bars
// that are not mentioned count as shown, so {"toolbar": false} turns off the toolbar alone.
class WindowFeatures final : public Object<Stub_ICoreWebView2WindowFeatures> {
 public:
  WindowFeatures(int view, const Json& features) : view_(view), features_(features) {}
  // One coordinate is enough. With {"left": 40} HasPosition is TRUE, Left is 40 and Top falls back
  // to 0; width and height work the same way for HasSize.
  STANDIN_GET(ICoreWebView2WindowFeatures, HasPosition, BOOL,
              features_.has("left") || features_.has("top"))
  STANDIN_GET(ICoreWebView2WindowFeatures, HasSize, BOOL,
              features_.has("width") || features_.has("height"))
  STANDIN_GET(ICoreWebView2WindowFeatures, Left, UINT32,
              static_cast<UINT32>(features_.number("left")))
  STANDIN_GET(ICoreWebView2WindowFeatures, Top, UINT32,
              static_cast<UINT32>(features_.number("top")))
  STANDIN_GET(ICoreWebView2WindowFeatures, Height, UINT32,
              static_cast<UINT32>(features_.number("height")))
  STANDIN_GET(ICoreWebView2WindowFeatures, Width, UINT32,
              static_cast<UINT32>(features_.number("width")))
  STANDIN_GET(ICoreWebView2WindowFeatures, ShouldDisplayMenuBar, BOOL,
              features_.boolean("menubar", true))
  STANDIN_GET(ICoreWebView2WindowFeatures, ShouldDisplayStatus, BOOL,
              features_.boolean("status", true))
  STANDIN_GET(ICoreWebView2WindowFeatures, ShouldDisplayToolbar, BOOL,
              features_.boolean("toolbar", true))
  STANDIN_GET(ICoreWebView2WindowFeatures, ShouldDisplayScrollBars, BOOL,
              features_.boolean("scrollbars", true))

 private:
  int view_;
  // A copy, as the constructor only gets a reference to the features and the program may hold on
  // to this object after the command is gone.
  Json features_;
};

class FrameInfo final : public Object<Stub_ICoreWebView2FrameInfo2> {
 public:
  FrameInfo(int view, std::wstring name, std::wstring source, UINT32 id, bool main)
      : view_(view), name_(std::move(name)), source_(std::move(source)), id_(id), main_(main) {}
  STANDIN_GET_TEXT(ICoreWebView2FrameInfo, Name, name_)
  STANDIN_GET_TEXT(ICoreWebView2FrameInfo, Source, source_)
  HRESULT STDMETHODCALLTYPE get_ParentFrameInfo(ICoreWebView2FrameInfo** parent) override {
    call("ICoreWebView2FrameInfo2::get_ParentFrameInfo", view_);
    // The parent is null with S_OK for every frame, an iframe included, so a program walking
    // upwards stops after one step.
    if (parent == nullptr) return E_POINTER;
    *parent = nullptr;
    return S_OK;
  }
  STANDIN_GET(ICoreWebView2FrameInfo2, FrameId, UINT32, id_)
  STANDIN_GET(ICoreWebView2FrameInfo2, FrameKind, COREWEBVIEW2_FRAME_KIND,
              main_ ? COREWEBVIEW2_FRAME_KIND_MAIN_FRAME : COREWEBVIEW2_FRAME_KIND_IFRAME)

 private:
  int view_;
  std::wstring name_;
  std::wstring source_;
  UINT32 id_;
  // Selects the frame kind, which has just two outcomes here: main frame or iframe.
  bool main_;
};

// Arguments of an event that can be deferred. The outcome, a new window and the Handled flag, may
// change until pending_ settles, so it should be read from the settled continuation and not
// straight after the raise.
class NewWindowArgs final : public Object<Stub_ICoreWebView2NewWindowRequestedEventArgs3> {
 public:
  NewWindowArgs(int view, std::wstring uri, bool user, std::wstring name, Ref<WindowFeatures> f,
                Ref<FrameInfo> frame)
      : view_(view),
        uri_(std::move(uri)),
        user_(user),
        name_(std::move(name)),
        features_(std::move(f)),
        frame_(std::move(frame)),
        pending_(std::make_shared<Pending>()) {}
  STANDIN_GET_TEXT(ICoreWebView2NewWindowRequestedEventArgs, Uri, uri_)
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override;
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
    call("ICoreWebView2NewWindowRequestedEventArgs::get_NewWindow", view_);
    // Gives back what a handler has set so far, so a later handler can see that an earlier one has
    // already supplied a window.
    return new_window_.hand_out(window);
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    call("ICoreWebView2NewWindowRequestedEventArgs::put_Handled", view_,
         Json::object({{"handled", handled != FALSE}}));
    // Only recorded. Setting it neither ends a deferral nor settles the event, so a program that
    // took a deferral must still call Complete.
    handled_ = handled;
    return S_OK;
  }
  STANDIN_GET(ICoreWebView2NewWindowRequestedEventArgs, Handled, BOOL, handled_)
  STANDIN_GET(ICoreWebView2NewWindowRequestedEventArgs, IsUserInitiated, BOOL, user_)
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    call("ICoreWebView2NewWindowRequestedEventArgs::GetDeferral", view_);
    // The check must come before the Deferral is made, because its constructor raises the open
    // count. One created with no way to hand it over could never be completed, and the event would
    // never settle.
    if (deferral == nullptr) return E_POINTER;
    *deferral = new Deferral(view_, pending_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** out) override {
    call("ICoreWebView2NewWindowRequestedEventArgs::get_WindowFeatures", view_);
    return features_.hand_out(out);
  }
  STANDIN_GET_TEXT(ICoreWebView2NewWindowRequestedEventArgs2, Name, name_)
  HRESULT STDMETHODCALLTYPE get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** out) override {
    call("ICoreWebView2NewWindowRequestedEventArgs3::get_OriginalSourceFrameInfo", view_);
    return frame_.hand_out(out);
  }
  const std::shared_ptr<Pending>& pending() const { return pending_; }
  // A borrowed pointer: no reference is added for the caller, so it should be used only while
  // these arguments are alive.
  ICoreWebView2* new_window() const { return new_window_.get(); }
  bool handled() const { return handled_ != FALSE; }
  const std::wstring& uri() const { return uri_; }

 private:
  int view_;
  std::wstring uri_;
  BOOL user_;
  std::wstring name_;
  Ref<WindowFeatures> features_;
  Ref<FrameInfo> frame_;
  // Shared because a deferral can outlive the arguments: the program may release these and
  // complete the deferral later.
  std::shared_ptr<Pending> pending_;
  Ref<ICoreWebView2> new_window_;
  BOOL handled_ = FALSE;
};

// Lets a handler answer a request itself. The request goes in, response_ comes out, and the
// Pending leaves time to build the response after the handler has returned, as long as a deferral
// was taken.
class WebResourceRequestedArgs final
    : public Object<Stub_ICoreWebView2WebResourceRequestedEventArgs2> {
 public:
  WebResourceRequestedArgs(int view, Ref<WebResourceRequest> request,
                           COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                           COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source)
      : view_(view),
        request_(std::move(request)),
        context_(context),
        source_(source),
        pending_(std::make_shared<Pending>()) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    call("ICoreWebView2WebResourceRequestedEventArgs::get_Request", view_);
    return request_.hand_out(out);
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** out) override {
    call("ICoreWebView2WebResourceRequestedEventArgs::get_Response", view_);
    return response_.hand_out(out);
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    call("ICoreWebView2WebResourceRequestedEventArgs::put_Response", view_);
    // Retained, so the program may release its response straight away. A second put_Response
    // replaces the first, and the last one set before the event settles is what response() gives.
    response_ = Ref<ICoreWebView2WebResourceResponse>::retain(response);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    call("ICoreWebView2WebResourceRequestedEventArgs::GetDeferral", view_);
    // As for a new window, a null pointer is turned away before anything is counted, so a failed
    // call leaves the event free to settle.
    if (deferral == nullptr) return E_POINTER;
    *deferral = new Deferral(view_, pending_);
    return S_OK;
  }
  STANDIN_GET(ICoreWebView2WebResourceRequestedEventArgs, ResourceContext,
              COREWEBVIEW2_WEB_RESOURCE_CONTEXT, context_)
  STANDIN_GET(ICoreWebView2WebResourceRequestedEventArgs2, RequestedSourceKind,
              COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS, source_)
  const std::shared_ptr<Pending>& pending() const { return pending_; }
  // Empty when no handler has set a response, so callers must check for null. The pointer is
  // borrowed from response_.
  ICoreWebView2WebResourceResponse* response() const { return response_.get(); }

 private:
  int view_;
  Ref<WebResourceRequest> request_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_;
  std::shared_ptr<Pending> pending_;
  Ref<ICoreWebView2WebResourceResponse> response_;
};

// A download that moves no bytes: BytesReceived is fixed at 0, the estimated end time is empty and
// CanResume is FALSE. It has an event registry of its own, separate from that of the view it
// belongs to.
class DownloadOperation final : public Object<Stub_ICoreWebView2DownloadOperation> {
 public:
  DownloadOperation(int view, const Json& command);
  // Applies STANDIN_EVENT to the events of this interface, writing an add_ and remove_ pair for
  // each. The generated methods use events_ and view_, so both members must keep these names.
  STANDIN_EVENTS_ICoreWebView2DownloadOperation(STANDIN_EVENT)
  STANDIN_GET_TEXT(ICoreWebView2DownloadOperation, Uri, uri_)
  STANDIN_GET_TEXT(ICoreWebView2DownloadOperation, ContentDisposition, disposition_)
  STANDIN_GET_TEXT(ICoreWebView2DownloadOperation, MimeType, mime_)
  STANDIN_GET(ICoreWebView2DownloadOperation, TotalBytesToReceive, INT64, total_)
  STANDIN_GET(ICoreWebView2DownloadOperation, BytesReceived, INT64, 0)
  STANDIN_GET_TEXT(ICoreWebView2DownloadOperation, EstimatedEndTime, std::wstring())
  STANDIN_GET_TEXT(ICoreWebView2DownloadOperation, ResultFilePath, result_path_)
  STANDIN_GET(ICoreWebView2DownloadOperation, State, COREWEBVIEW2_DOWNLOAD_STATE, state_)
  STANDIN_GET(ICoreWebView2DownloadOperation, InterruptReason,
              COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON, reason_)
  STANDIN_GET(ICoreWebView2DownloadOperation, CanResume, BOOL, FALSE)
  HRESULT STDMETHODCALLTYPE Cancel() override {
    call("ICoreWebView2DownloadOperation::Cancel", view_);
    // State and reason change together, so a program that finds the download interrupted also
    // finds out why. No event is raised here; whoever wants the program to hear of it has to raise
    // one through events().
    state_ = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED;
    return S_OK;
  }
  // Needed because the path can change after this object is made: a handler may replace it in
  // DownloadStartingArgs, and that value has to be copied here for ResultFilePath to show it.
  void set_result_path(std::wstring path) { result_path_ = std::move(path); }
  // A mutable reference, so the holder can raise events on this registry or clear it.
  Events& events() { return events_; }

 private:
  int view_;
  Events events_;
  std::wstring uri_;
  std::wstring disposition_;
  std::wstring mime_;
  INT64 total_;
  std::wstring result_path_;
  COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
};

// Three decisions travel back in these arguments: whether to cancel, where to save and whether the
// program shows its own interface. They are independent of each other and stay open until pending_
// settles.
class DownloadStartingArgs final : public Object<Stub_ICoreWebView2DownloadStartingEventArgs> {
 public:
  DownloadStartingArgs(int view, Ref<DownloadOperation> operation, std::wstring path)
      : view_(view),
        operation_(std::move(operation)),
        path_(std::move(path)),
        pending_(std::make_shared<Pending>()) {}
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** out) override {
    call("ICoreWebView2DownloadStartingEventArgs::get_DownloadOperation", view_);
    return operation_.hand_out(out);
  }
  STANDIN_GET(ICoreWebView2DownloadStartingEventArgs, Cancel, BOOL, cancel_)
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    call("ICoreWebView2DownloadStartingEventArgs::put_Cancel", view_,
         Json::object({{"cancel", cancel != FALSE}}));
    // Recorded on the arguments only; the operation keeps its state. DownloadOperation::Cancel is
    // the call that marks the download itself as interrupted.
    cancel_ = cancel;
    return S_OK;
  }
  STANDIN_GET_TEXT(ICoreWebView2DownloadStartingEventArgs, ResultFilePath, path_)
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
    call("ICoreWebView2DownloadStartingEventArgs::put_ResultFilePath", view_,
         Json::object({{"path", utf8(path)}}));
    // The path is taken as it is, with no check that it exists or is absolute. Null is stored as
    // an empty path.
    path_ = path != nullptr ? path : L"";
    return S_OK;
  }
  STANDIN_GET(ICoreWebView2DownloadStartingEventArgs, Handled, BOOL, handled_)
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    call("ICoreWebView2DownloadStartingEventArgs::put_Handled", view_,
         Json::object({{"handled", handled != FALSE}}));
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    call("ICoreWebView2DownloadStartingEventArgs::GetDeferral", view_);
    // Refused before the open count rises, for the same reason as in the other events that can be
    // deferred.
    if (deferral == nullptr) return E_POINTER;
    *deferral = new Deferral(view_, pending_);
    return S_OK;
  }
  const std::shared_ptr<Pending>& pending() const { return pending_; }
  bool cancelled() const { return cancel_ != FALSE; }
  bool handled() const { return handled_ != FALSE; }
  // The path given at construction unless a handler replaced it, so it holds a usable answer even
  // when the program did nothing.
  const std::wstring& path() const { return path_; }
  DownloadOperation* operation() const { return operation_.get(); }

 private:
  int view_;
  Ref<DownloadOperation> operation_;
  std::wstring path_;
  std::shared_ptr<Pending> pending_;
  BOOL cancel_ = FALSE;
  BOOL handled_ = FALSE;
};

// The engine's context menu for one click: its items by name (a separator has the kind alone),
// what was clicked, and what the program left of the menu.
class ContextMenuItem final : public Object<Stub_ICoreWebView2ContextMenuItem> {
 public:
  // The name also serves as the label. For a separator describe gives "-" and leaves the name out.
  ContextMenuItem(int view, std::wstring name, bool separator)
      : view_(view), name_(std::move(name)), separator_(separator) {}
  STANDIN_GET_TEXT(ICoreWebView2ContextMenuItem, Name, name_)
  STANDIN_GET_TEXT(ICoreWebView2ContextMenuItem, Label, name_)
  STANDIN_GET(ICoreWebView2ContextMenuItem, Kind, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND,
              separator_ ? COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR
                         : COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND)
  Json describe() const { return separator_ ? Json("-") : Json(utf8(name_)); }

 private:
  int view_;
  std::wstring name_;
  bool separator_;
};

// The live list of one menu. Removals change it in place, so Count, GetValueAtIndex and describe
// all show what is left at that moment.
class ContextMenuItems final : public Object<Stub_ICoreWebView2ContextMenuItemCollection> {
 public:
  ContextMenuItems(int view, std::vector<Ref<ContextMenuItem>> items)
      : view_(view), items_(std::move(items)) {}
  STANDIN_GET(ICoreWebView2ContextMenuItemCollection, Count, UINT32,
              static_cast<UINT32>(items_.size()))
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                            ICoreWebView2ContextMenuItem** out) override {
    call("ICoreWebView2ContextMenuItemCollection::GetValueAtIndex", view_,
         Json::object({{"index", static_cast<double>(index)}}));
    // The index is unsigned, so the upper bound is the only one to test: three items accept 0 to
    // 2, and an empty menu refuses every index. The attempt has been reported by then.
    if (index >= items_.size()) return E_INVALIDARG;
    return items_[index].hand_out(out);
  }
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
    call("ICoreWebView2ContextMenuItemCollection::RemoveValueAtIndex", view_,
         Json::object({{"index", static_cast<double>(index)}}));
    if (index >= items_.size()) return E_INVALIDARG;
    // The items behind the removed one move down. After removing index 1 from back, -, reload,
    // reload is at 1, so a program looping upwards must not advance after a removal, or should
    // loop from the end.
    items_.erase(items_.begin() + index);
    return S_OK;
  }
  Json describe() const {
    Json out = Json::array();
    for (const Ref<ContextMenuItem>& item : items_) out.push(item->describe());
    return out;
  }

 private:
  int view_;
  std::vector<Ref<ContextMenuItem>> items_;
};

// What was under the pointer. Whether there is a link or a source is worked out from the text, so
// an empty string passed to the constructor means there is none.
class ContextMenuTarget final : public Object<Stub_ICoreWebView2ContextMenuTarget> {
 public:
  ContextMenuTarget(int view, std::wstring link, std::wstring source)
      : view_(view), link_(std::move(link)), source_(std::move(source)) {}
  STANDIN_GET(ICoreWebView2ContextMenuTarget, HasLinkUri, BOOL, !link_.empty())
  STANDIN_GET_TEXT(ICoreWebView2ContextMenuTarget, LinkUri, link_)
  STANDIN_GET(ICoreWebView2ContextMenuTarget, HasSourceUri, BOOL, !source_.empty())
  STANDIN_GET_TEXT(ICoreWebView2ContextMenuTarget, SourceUri, source_)

 private:
  int view_;
  std::wstring link_;
  std::wstring source_;
};

// Holds no Pending, so the menu's fate is read as soon as the handlers return: the Handled flag,
// and the items they left.
class ContextMenuRequestedArgs final
    : public Object<Stub_ICoreWebView2ContextMenuRequestedEventArgs> {
 public:
  ContextMenuRequestedArgs(int view, Ref<ContextMenuItems> items, Ref<ContextMenuTarget> target)
      : view_(view), items_(std::move(items)), target_(std::move(target)) {}
  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** out) override {
    call("ICoreWebView2ContextMenuRequestedEventArgs::get_MenuItems", view_);
    return items_.hand_out(out);
  }
  HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** out) override {
    call("ICoreWebView2ContextMenuRequestedEventArgs::get_ContextMenuTarget", view_);
    return target_.hand_out(out);
  }
  STANDIN_GET(ICoreWebView2ContextMenuRequestedEventArgs, Handled, BOOL, handled_)
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    call("ICoreWebView2ContextMenuRequestedEventArgs::put_Handled", view_,
         Json::object({{"handled", handled != FALSE}}));
    handled_ = handled;
    return S_OK;
  }
  bool handled() const { return handled_ != FALSE; }
  // The same collection that the program gets from get_MenuItems, so describing it after the raise
  // shows the menu with the program's removals applied.
  const Ref<ContextMenuItems>& items() const { return items_; }

 private:
  int view_;
  Ref<ContextMenuItems> items_;
  Ref<ContextMenuTarget> target_;
  BOOL handled_ = FALSE;
};

// A plain carrier of the values the test chose; nothing a handler does changes them. The failure
// source module path is an empty string, not an error.
class ProcessFailedArgs final : public Object<Stub_ICoreWebView2ProcessFailedEventArgs3> {
 public:
  ProcessFailedArgs(int view, COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                    COREWEBVIEW2_PROCESS_FAILED_REASON reason, int exit_code,
                    std::wstring description)
      : view_(view),
        kind_(kind),
        reason_(reason),
        exit_code_(exit_code),
        description_(std::move(description)) {}
  STANDIN_GET(ICoreWebView2ProcessFailedEventArgs, ProcessFailedKind,
              COREWEBVIEW2_PROCESS_FAILED_KIND, kind_)
  STANDIN_GET(ICoreWebView2ProcessFailedEventArgs2, Reason, COREWEBVIEW2_PROCESS_FAILED_REASON,
              reason_)
  STANDIN_GET(ICoreWebView2ProcessFailedEventArgs2, ExitCode, int, exit_code_)
  STANDIN_GET_TEXT(ICoreWebView2ProcessFailedEventArgs2, ProcessDescription, description_)
  STANDIN_GET_TEXT(ICoreWebView2ProcessFailedEventArgs3, FailureSourceModulePath, std::wstring())

 private:
  int view_;
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
  COREWEBVIEW2_PROCESS_FAILED_REASON reason_;
  int exit_code_;
  std::wstring description_;
};

// Works from the JSON description of the error. Missing members have defaults: the name is Error,
// the message is empty, and line and column are 0. ToJson writes the stored description as it
// stands, without filling in those defaults.
class ScriptException final : public Object<Stub_ICoreWebView2ScriptException> {
 public:
  ScriptException(int view, const Json& exception) : view_(view), exception_(exception) {}
  STANDIN_GET(ICoreWebView2ScriptException, LineNumber, UINT32,
              static_cast<UINT32>(exception_.number("line")))
  STANDIN_GET(ICoreWebView2ScriptException, ColumnNumber, UINT32,
              static_cast<UINT32>(exception_.number("column")))
  STANDIN_GET_TEXT(ICoreWebView2ScriptException, Name, wide(exception_.text("name", "Error")))
  STANDIN_GET_TEXT(ICoreWebView2ScriptException, Message, wide(exception_.text("message")))
  STANDIN_GET_TEXT(ICoreWebView2ScriptException, ToJson, wide(exception_.dump()))

 private:
  int view_;
  Json exception_;
};

// Holds both halves of a script's outcome, and the exception decides between them: a null
// exception_ means success. json_ is returned as stored in either case, so a program should look
// at Succeeded first.
class ExecuteScriptResult final : public Object<Stub_ICoreWebView2ExecuteScriptResult> {
 public:
  ExecuteScriptResult(int view, std::wstring json, Json exception)
      : view_(view), json_(std::move(json)), exception_(std::move(exception)) {}
  STANDIN_GET(ICoreWebView2ExecuteScriptResult, Succeeded, BOOL, exception_.is_null())
  STANDIN_GET_TEXT(ICoreWebView2ExecuteScriptResult, ResultAsJson, json_)
  HRESULT STDMETHODCALLTYPE TryGetResultAsString(LPWSTR* text, BOOL* is_string) override;
  HRESULT STDMETHODCALLTYPE get_Exception(ICoreWebView2ScriptException** out) override {
    call("ICoreWebView2ExecuteScriptResult::get_Exception", view_);
    // Only a null out pointer is an error. After a successful script the call returns S_OK with a
    // null exception, so the program has to test the pointer; after a failed one each call makes a
    // new object.
    if (out == nullptr) return E_POINTER;
    *out = exception_.is_null() ? nullptr : new ScriptException(view_, exception_);
    return S_OK;
  }

 private:
  int view_;
  std::wstring json_;
  // Kept as JSON and not as a ScriptException, so that null can stand for no exception and the
  // object is built only when asked for.
  Json exception_;
};

}  // namespace standin
