// The engine's side: the environment, its controllers and web views, their settings and frames,
// the sequences the engine runs on its own (a navigation from its start to its completion, a
// new window handed over, a download written), and the test's commands that start them.
#include <shlobj.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "objects.h"

namespace standin {
namespace {

// Plays the WebView2 engine for the program under test: it records the program's calls as reports
// and raises events when the test commands it. The loader's entry point starts the channel and
// delivers an Environment, which creates a Controller and a WebView sharing one ViewState, listed
// by number in engine(). handle_command() finds that state and raises the event on the object's
// Events, then reports how many handlers ran and what they answered. Completions and the steps of
// a navigation go through post(), so they run after the program's call has returned. The shared
// state has no lock: the program's calls and the posted tasks must run on one thread.
INT64 next_token = 1;

}  // namespace

// --- objects.h's helpers ---

void call(const char* method, int view, Json extra) {
  Json line = Json::object({{"call", method}});
  // View 0 stands for calls that belong to no web view, such as the environment's; their report
  // has no "view" at all.
  if (view != 0) line.set("view", view);
  for (const auto& [name, value] : extra.members()) line.set(name, value);
  report(line);
}

// Keeps a reference to the handler until remove() or clear(). The count in the report is of this
// one event and includes the new handler, so the test can spot a double registration.
HRESULT Events::add(const char* method, int view, const char* event, IUnknown* handler,
                    EventRegistrationToken* token) {
  if (handler == nullptr || token == nullptr) {
    call(method, view, Json::object({{"error", "null handler or token"}}));
    return E_POINTER;
  }
  // Tokens start at 1 and are shared by all Events lists, so a token from one object matches
  // nothing on another.
  token->value = next_token++;
  entries_.push_back({event, token->value, Ref<IUnknown>::retain(handler)});
  call(method, view, Json::object({{"handlers", count(event)}}));
  return S_OK;
}

// Both the event's name and the token have to match. An unknown token still returns S_OK, and
// "known_token": false in the report is what tells the test. The count is taken after the removal.
HRESULT Events::remove(const char* method, int view, const char* event,
                       EventRegistrationToken token) {
  bool found = false;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->event == event && it->token == token.value) {
      // Released after the list is consistent: the handler's release may call back.
      Ref<IUnknown> handler = std::move(it->handler);
      entries_.erase(it);
      found = true;
      break;
    }
  }
  call(method, view, Json::object({{"handlers", count(event)}, {"known_token", found}}));
  return S_OK;
}

// Each comparison adds 0 or 1, so the result is the number of handlers for that one event name.
int Events::count(const std::string& event) const {
  int n = 0;
  for (const Entry& entry : entries_) n += entry.event == event;
  return n;
}

Json Events::by_event() const {
  Json counts = Json::object();
  for (const Entry& entry : entries_) {
    counts.set(entry.event, counts[entry.event].num() + 1);
  }
  return counts;
}

// Compares without regard to case and independently of the locale: "Content-Type" equals
// "content-type". The lengths are passed, so neither string is cut at a NUL.
bool same_name(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Headers become an array of pairs, not an object, so that their order and repeated names (two
// Set-Cookie lines, say) reach the test.
Json headers_json(const HeaderList& headers) {
  Json list = Json::array();
  for (const auto& [name, value] : headers) {
    list.push(Json::array({utf8(name), utf8(value)}));
  }
  return list;
}

// Rewinds first, so the result does not depend on how far someone has read already; the stream is
// left at its end. A null stream gives no bytes, and a read error gives what came before it.
std::string read_all(IStream* stream) {
  std::string bytes;
  if (stream == nullptr) return bytes;
  stream->Seek({}, STREAM_SEEK_SET, nullptr);
  char chunk[16384];
  while (true) {
    ULONG got = 0;
    const HRESULT result = stream->Read(chunk, sizeof chunk, &got);
    if (FAILED(result)) break;
    bytes.append(chunk, got);
    // S_FALSE means fewer bytes than asked for, that is, the end. The partial chunk was appended
    // above, before this test.
    if (result == S_FALSE || got == 0) break;
  }
  return bytes;
}

// SHCreateMemStream copies the bytes, so the string may go away afterwards. The stream comes with
// a reference of its own, which adopt() takes over instead of adding another.
Ref<IStream> memory_stream(const std::string& bytes) {
  return Ref<IStream>::adopt(SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()),
                                               static_cast<UINT>(bytes.size())));
}

namespace {

bool valid_utf8(const std::string& bytes) {
  // With MB_ERR_INVALID_CHARS the conversion returns 0 at a malformed sequence. An empty string
  // has to be accepted separately, since a length of 0 also makes the function return 0.
  return bytes.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                              static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

// Splits a raw header block at CRLF. "A: 1\r\nB:2" gives (A, 1) and (B, 2): spaces before the
// value are skipped, and the last line needs no CRLF. Lines without a colon, blank ones included,
// are left out.
HeaderList parse_header_text(const std::wstring& text) {
  HeaderList headers;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(start, end - start);
    // The first colon separates name and value, so a value with colons of its own, such as a URL,
    // stays whole.
    const std::size_t colon = line.find(L':');
    if (colon != std::wstring::npos) {
      std::size_t value = colon + 1;
      while (value < line.size() && line[value] == L' ') ++value;
      headers.emplace_back(line.substr(0, colon), line.substr(value));
    }
    // For the last line end is text.size(), so start lands past the end and the loop stops.
    start = end + 2;
  }
  return headers;
}

}  // namespace

// Gives the test the response as the program built it. The body is read through read_all(), which
// moves the program's stream to its end.
Json WebResourceResponse::describe() const {
  const std::string body = read_all(content_.get());
  Json out = Json::object({{"status", status_},
                           {"reason", utf8(reason_)},
                           {"headers", headers_json(headers_->list())}});
  // A JSON string has to be valid text, so a binary body goes out as base64 under another key; the
  // key tells the test which of the two it got.
  if (valid_utf8(body)) {
    out.set("body", body);
  } else {
    out.set("body_base64", base64(body));
  }
  return out;
}

// A message posted as "hi" has the JSON text "hi" with its quotes, and the caller gets hi without
// them, to free with CoTaskMemFree. For an object such as {"a":1} the result is E_INVALIDARG and
// the pointer stays null.
HRESULT WebMessageArgs::TryGetWebMessageAsString(LPWSTR* value) {
  call("ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString", view_);
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  // A message posted as a string arrives as its JSON text; anything else is not a string.
  const std::optional<Json> parsed = Json::parse(utf8(json_));
  if (!parsed || !parsed->is_string()) return E_INVALIDARG;
  *value = engine_string(parsed->str());
  return S_OK;
}

// Unlike a web message, a result that is not a string is no error here: the call succeeds with
// FALSE and a null text. Both out pointers are required.
HRESULT ExecuteScriptResult::TryGetResultAsString(LPWSTR* text, BOOL* is_string) {
  call("ICoreWebView2ExecuteScriptResult::TryGetResultAsString", view_);
  if (text == nullptr || is_string == nullptr) return E_POINTER;
  const std::optional<Json> parsed = Json::parse(utf8(json_));
  *is_string = parsed && parsed->is_string();
  *text = *is_string ? engine_string(parsed->str()) : nullptr;
  return S_OK;
}

// Describes the download from the test's command. Without "mime" it counts as
// application/octet-stream, and without "total_bytes" the size is -1, which no real size can be.
DownloadOperation::DownloadOperation(int view, const Json& command)
    : view_(view),
      uri_(wide(command.text("uri"))),
      disposition_(wide(command.text("disposition"))),
      mime_(wide(command.text("mime", "application/octet-stream"))),
      total_(static_cast<INT64>(command.number("total_bytes", -1))) {}

// --- the engine's own objects ---

namespace {

// Declared ahead because ViewState and Engine refer to these classes before they are defined.
class Environment;
class Controller;
class WebView;
class Frame;

// How the next scripts the program runs complete, as the test set it.
struct ScriptPlan {
  // JSON text, as the engine returns results: a string result needs its own quotes inside this
  // string.
  std::string result = "null";
  Json exception;
  // Passed to the completion handler; a failure here means that the call was accepted but the
  // script failed.
  HRESULT async = S_OK;
  // Returned by the ExecuteScript call itself. Anything but S_OK also means that the handler is
  // not called.
  HRESULT sync = S_OK;
  // Puts the completion into ViewState::held instead of posting it.
  bool hold = false;
};

// A filter as the program added it. Removal compares all three fields, so a filter goes away only
// when named with the context and sources it was added with.
struct Filter {
  std::wstring pattern;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
  // A set of bits: one filter may cover documents and workers at once.
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources;
};

// One web view as the engine knows it, whichever of its objects the program still holds.
struct ViewState {
  // Counted from 1 in the order the program asked for controllers; the state sits at index number
  // - 1 of Engine::views.
  int number = 0;
  HWND parent = nullptr;
  // Plain pointers that own nothing, set by the objects' constructors and cleared by their
  // destructors. Null therefore means that the program has let the object go. A counted reference
  // here would form a cycle, since both objects own this state.
  WebView* web_view = nullptr;
  Controller* controller = nullptr;
  // Set once by close_view() and not reset. The objects may outlive it in the program's hands, so
  // many methods test it before doing their work.
  bool closed = false;
  // Once true, put_NewWindow refuses this web view as the target of a new window.
  bool navigated = false;
  bool opened_as_new_window = false;
  // The last committed address. A navigation under way does not show here until commit().
  std::wstring source = L"about:blank";
  std::wstring title;
  std::vector<Filter> filters;
  std::vector<std::pair<std::wstring, std::wstring>> scripts;
  // Living frames by their id. Each frame holds this state in turn; close_view() breaks that cycle
  // by emptying the map.
  std::map<UINT32, Ref<Frame>> frames;
  // Destroyed frames are kept so that handlers the program left on them are still counted at
  // close.
  std::vector<Ref<Frame>> gone_frames;
  ScriptPlan plan;
  // Completions the test holds back; dropped, never called, when the web view closes.
  std::vector<std::function<void()>> held;
};

struct Engine {
  // Owns nothing: the program's references keep the environment alive, and its destructor sets
  // this back to null.
  Environment* environment = nullptr;
  // Has empty slots where a controller is still to come or could not be created, so entries need a
  // null check.
  std::vector<std::shared_ptr<ViewState>> views;
  std::wstring user_data_folder;
  // Navigation and script ids are shared by all web views, so one id stands for one navigation or
  // one script across the process.
  UINT64 next_navigation = 1;
  int next_script = 1;
  // Counted when the program asks, so the report of the call can name the view before it exists.
  int controllers_asked = 0;
};

Engine& engine() {
  static Engine state;
  return state;
}

// Gives null for a number out of range as well as for an empty slot. Number 2 reads views[1].
// Number 0, which view_of() returns for "none", falls out of range, and callers rely on that.
std::shared_ptr<ViewState> view_state(int number) {
  if (number < 1 || number > static_cast<int>(engine().views.size())) return nullptr;
  return engine().views[static_cast<std::size_t>(number - 1)];
}

// The error for using a web view after its close: 0x8007139F, ERROR_INVALID_STATE as an HRESULT.
HRESULT closed_error() {
  return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
}

// Accepts a number or text such as "0x80070057"; base 0 lets strtoul read the hexadecimal prefix.
// Other kinds, a missing value included, give the fallback.
HRESULT hresult_of(const Json& value, HRESULT fallback) {
  // Converted through long long, since 2147942487 (0x80070057) does not fit a signed 32-bit
  // HRESULT and a direct conversion from double would be undefined.
  if (value.kind() == Json::Kind::Number)
    return static_cast<HRESULT>(static_cast<long long>(value.num()));
  if (value.is_string()) return static_cast<HRESULT>(std::strtoul(value.str().c_str(), nullptr, 0));
  return fallback;
}

// Matches the whole text against the pattern, case included, without recursion. It remembers only
// the latest star: on a mismatch that star takes one more character and matching resumes behind
// it. For "a*c" and "abcc" the star first takes nothing, then "b", then "bc", after which the
// final "c" ends both.
bool glob_match(const wchar_t* pattern, const wchar_t* text) {
  // '*' stands for any run of characters, as in the engine's filters.
  const wchar_t* star = nullptr;
  const wchar_t* resume = nullptr;
  while (*text != L'\0') {
    if (*pattern == L'*') {
      star = pattern++;
      resume = text;
    } else if (*pattern == *text) {
      ++pattern;
      ++text;
    } else if (star != nullptr) {
      // Back to just behind the star, with the text one character further than at the last
      // attempt.
      pattern = star + 1;
      text = ++resume;
    } else {
      // A mismatch before any star can't be mended by trying again.
      return false;
    }
  }
  while (*pattern == L'*') ++pattern;
  // Trailing stars were skipped since they may stand for nothing; anything else left in the
  // pattern means the text was too short.
  return *pattern == L'\0';
}

// Turns a command's value into an enumerator. A number is taken as it is, which lets the test send
// values that have no name in the list. A name not listed gives the fallback, without an error
// report.
template <typename Enum>
Enum enum_of(const Json& value, std::initializer_list<std::pair<const char*, Enum>> names,
             Enum fallback) {
  if (value.kind() == Json::Kind::Number) return static_cast<Enum>(static_cast<int>(value.num()));
  for (const auto& [name, e] : names) {
    if (value.str() == name) return e;
  }
  return fallback;
}

// A request whose command names no context counts as a document request.
COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_of(const Json& value) {
  return enum_of<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(
      value,
      {{"all", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL},
       {"document", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
       {"stylesheet", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
       {"image", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
       {"media", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA},
       {"font", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
       {"script", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
       {"xhr", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST},
       {"fetch", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH},
       {"other", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER}},
      COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
}

// Without a "source_kind" the request comes from a document, which is also the kind the older
// filter call registers for.
COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kind_of(const Json& value) {
  return enum_of<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS>(
      value,
      {{"document", COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT},
       {"shared_worker", COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER},
       {"service_worker", COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER}},
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
}

// Takes headers as an object, {"A": "1"}, or as pairs, [["A", "1"], ["A", "2"]]. The second form
// lets the test repeat a name. Entries that are not pairs are skipped.
HeaderList header_list(const Json& value) {
  HeaderList headers;
  if (value.is_object()) {
    for (const auto& [name, text] : value.members())
      headers.emplace_back(wide(name), wide(text.str()));
  } else if (value.is_array()) {
    for (const Json& pair : value.items()) {
      if (pair.items().size() == 2) {
        headers.emplace_back(wide(pair.items()[0].str()), wide(pair.items()[1].str()));
      }
    }
  }
  return headers;
}

// The value type a getter hands out for a property set with `T`.
template <typename T>
struct Out {
  using type = T;
};
// A string is set from the caller's own buffer but read back as a new copy, so its getter takes a
// pointer to LPWSTR, not LPCWSTR.
template <>
struct Out<LPCWSTR> {
  using type = LPWSTR;
};

// Keeps the settings in one JSON object under their property names. The getters and setters come
// from a macro and forward to read() and write(), where overload resolution on the value's type
// picks the conversion. Values are stored and reported but change nothing in how the web view
// behaves here.
class Settings final : public Object<Stub_ICoreWebView2Settings9> {
 public:
  explicit Settings(int view) : view_(view) {
    // The engine's defaults, as the reference documents them.
    for (const char* name :
         {"IsScriptEnabled", "IsWebMessageEnabled", "AreDefaultScriptDialogsEnabled",
          "IsStatusBarEnabled", "AreDevToolsEnabled", "AreDefaultContextMenusEnabled",
          "AreHostObjectsAllowed", "IsZoomControlEnabled", "IsBuiltInErrorPageEnabled",
          "AreBrowserAcceleratorKeysEnabled", "IsGeneralAutofillEnabled", "IsPinchZoomEnabled",
          "IsSwipeNavigationEnabled", "IsReputationCheckingRequired"}) {
      values_.set(name, true);
    }
    values_.set("IsPasswordAutosaveEnabled", false);
    values_.set("IsNonClientRegionSupportEnabled", false);
    values_.set("HiddenPdfToolbarItems", 0);
    values_.set("UserAgent",
                "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                "Chrome/143.0.0.0 Safari/537.36 Edg/143.0.0.0");
  }

// Makes the getter and setter of one property. Both use #Name as the key, so the names set in the
// constructor must match the interface's spelling or the default is not found.
#define STANDIN_SETTING(owner, Name, Type)                                \
  HRESULT STDMETHODCALLTYPE get_##Name(Out<Type>::type* value) override { \
    return read(#owner "::get_" #Name, #Name, value);                     \
  }                                                                       \
  HRESULT STDMETHODCALLTYPE put_##Name(Type value) override {             \
    return write(#owner "::put_" #Name, #Name, value);                    \
  }
  // Expands the macro above over the interface's property list.
  STANDIN_PROPERTIES_ICoreWebView2Settings9(STANDIN_SETTING)
#undef STANDIN_SETTING

 private:
  // The call is reported before the pointer is checked, so a wrong call shows up in the test too.
  // BOOL is an int and this overload is not a template, so it wins over the enum version below.
  HRESULT read(const char* method, const char* name, BOOL* out) {
    call(method, view_);
    if (out == nullptr) return E_POINTER;
    *out = values_.boolean(name);
    return S_OK;
  }
  // Hands out a fresh copy each time, which the caller frees.
  HRESULT read(const char* method, const char* name, LPWSTR* out) {
    call(method, view_);
    if (out == nullptr) return E_POINTER;
    *out = engine_string(values_.text(name));
    return S_OK;
  }
  // Takes the remaining property types, the enumerations; they are stored as numbers.
  template <typename Enum>
  HRESULT read(const char* method, const char* name, Enum* out) {
    call(method, view_);
    if (out == nullptr) return E_POINTER;
    *out = static_cast<Enum>(static_cast<int>(values_.number(name)));
    return S_OK;
  }
  HRESULT write(const char* method, const char* name, BOOL value) {
    call(method, view_, Json::object({{"value", value != FALSE}}));
    values_.set(name, value != FALSE);
    return S_OK;
  }
  // A null string is reported as empty text and then refused, leaving the stored value as it was.
  HRESULT write(const char* method, const char* name, LPCWSTR value) {
    call(method, view_, Json::object({{"value", utf8(value)}}));
    if (value == nullptr) return E_POINTER;
    values_.set(name, utf8(value));
    return S_OK;
  }
  template <typename Enum>
  HRESULT write(const char* method, const char* name, Enum value) {
    call(method, view_, Json::object({{"value", static_cast<int>(value)}}));
    values_.set(name, static_cast<int>(value));
    return S_OK;
  }

  int view_;
  Json values_ = Json::object();
};

// Declared here because Frame and WebView call it in their bodies, ahead of its definition.
void run_script(int view, bool closed, ScriptPlan& plan, std::vector<std::function<void()>>& held,
                std::function<void(HRESULT, const std::string&, const Json&)> complete);

// A child frame of a web view, with handlers of its own. It shares the web view's state, so it
// follows that view's script plan and stops working when the view closes. Its reports carry the
// frame's id next to the view's number.
class Frame final : public Object<Stub_ICoreWebView2Frame7> {
 public:
  Frame(std::shared_ptr<ViewState> state, UINT32 id, std::wstring name)
      : state_(std::move(state)), view_(state_->number), id_(id), name_(std::move(name)) {}
  STANDIN_EVENTS_ICoreWebView2Frame7(STANDIN_EVENT)
  STANDIN_GET_TEXT(ICoreWebView2Frame, Name, name_)
  HRESULT STDMETHODCALLTYPE IsDestroyed(BOOL* destroyed) override {
    call("ICoreWebView2Frame2::IsDestroyed", view_, Json::object({{"frame", id_}}));
    if (destroyed == nullptr) return E_POINTER;
    *destroyed = destroyed_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    call("ICoreWebView2Frame2::PostWebMessageAsJson", view_,
         Json::object({{"frame", id_}, {"json", utf8(json)}}));
    // Checked before the argument: a destroyed frame answers with the closed error even for a null
    // message. Otherwise the message goes no further than the report.
    if (destroyed_ || state_->closed) return closed_error();
    return json == nullptr ? E_POINTER : S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    call("ICoreWebView2Frame2::PostWebMessageAsString", view_,
         Json::object({{"frame", id_}, {"text", utf8(text)}}));
    if (destroyed_ || state_->closed) return closed_error();
    return text == nullptr ? E_POINTER : S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    call("ICoreWebView2Frame2::ExecuteScript", view_,
         Json::object({{"frame", id_}, {"script", utf8(script)}}));
    if (destroyed_ || state_->closed) return closed_error();
    const Ref<ICoreWebView2ExecuteScriptCompletedHandler> done =
        Ref<ICoreWebView2ExecuteScriptCompletedHandler>::retain(handler);
    // A planned synchronous failure returns without a completion, as for a call the engine refuses
    // outright.
    if (state_->plan.sync != S_OK) return state_->plan.sync;
    // The completion may be held in the view's state, not in the frame, so it is dropped together
    // with the view.
    run_script(view_, false, state_->plan, state_->held,
               [done](HRESULT result, const std::string& json, const Json&) {
                 if (done) done->Invoke(result, wide(json).c_str());
               });
    return S_OK;
  }
  STANDIN_GET(ICoreWebView2Frame5, FrameId, UINT32, id_)

  UINT32 id() const { return id_; }
  Events& events() { return events_; }
  void destroy() { destroyed_ = TRUE; }

 private:
  // Must stay declared before view_: members are initialized in this order, and view_ reads its
  // number through state_ after the constructor's parameter has been moved from.
  std::shared_ptr<ViewState> state_;
  int view_;
  UINT32 id_;
  std::wstring name_;
  Events events_;
  BOOL destroyed_ = FALSE;
};

// Holds its own reference to the frame, so get_Frame works for as long as the program keeps these
// arguments.
class FrameCreatedArgs final : public Object<Stub_ICoreWebView2FrameCreatedEventArgs> {
 public:
  FrameCreatedArgs(int view, Ref<Frame> frame) : view_(view), frame_(std::move(frame)) {}
  HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** out) override {
    call("ICoreWebView2FrameCreatedEventArgs::get_Frame", view_);
    return frame_.hand_out(out);
  }

 private:
  int view_;
  Ref<Frame> frame_;
};

// Carries a key press to the handlers and their answers back. accelerator_key_pressed() reads
// handled() and browser_key() once the handlers have returned, so an answer given later would not
// be seen.
class AcceleratorKeyArgs final : public Object<Stub_ICoreWebView2AcceleratorKeyPressedEventArgs2> {
 public:
  AcceleratorKeyArgs(int view, COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key)
      : view_(view), kind_(kind), key_(key) {}
  STANDIN_GET(ICoreWebView2AcceleratorKeyPressedEventArgs, KeyEventKind,
              COREWEBVIEW2_KEY_EVENT_KIND, kind_)
  STANDIN_GET(ICoreWebView2AcceleratorKeyPressedEventArgs, VirtualKey, UINT, key_)
  STANDIN_GET(ICoreWebView2AcceleratorKeyPressedEventArgs, KeyEventLParam, INT, 1)
  STANDIN_GET(ICoreWebView2AcceleratorKeyPressedEventArgs, Handled, BOOL, handled_)
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    call("ICoreWebView2AcceleratorKeyPressedEventArgs::put_Handled", view_,
         Json::object({{"value", handled != FALSE}}));
    handled_ = handled;
    return S_OK;
  }
  STANDIN_GET(ICoreWebView2AcceleratorKeyPressedEventArgs2, IsBrowserAcceleratorKeyEnabled, BOOL,
              browser_key_)
  HRESULT STDMETHODCALLTYPE put_IsBrowserAcceleratorKeyEnabled(BOOL enabled) override {
    call("ICoreWebView2AcceleratorKeyPressedEventArgs2::put_IsBrowserAcceleratorKeyEnabled", view_,
         Json::object({{"value", enabled != FALSE}}));
    browser_key_ = enabled;
    return S_OK;
  }
  bool handled() const { return handled_ != FALSE; }
  bool browser_key() const { return browser_key_ != FALSE; }

 private:
  int view_;
  COREWEBVIEW2_KEY_EVENT_KIND kind_;
  UINT key_;
  BOOL handled_ = FALSE;
  // Starts as TRUE: unless a handler objects, the browser's own shortcut for the key stays
  // enabled.
  BOOL browser_key_ = TRUE;
};

// The steps of a navigation, in order: navigate() asks the program, commit() changes the address,
// complete_navigation() ends it. They are declared here because the classes below start
// navigations and close views.
void navigate(std::shared_ptr<ViewState> state, std::wstring uri, bool user, bool redirected,
              UINT64 id, Json command);
void commit(std::shared_ptr<ViewState> state, std::wstring uri, UINT64 id, int http_status,
            bool success);
void complete_navigation(std::shared_ptr<ViewState> state, UINT64 id, bool success,
                         COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status);
void close_view(const std::shared_ptr<ViewState>& state);

// The web view the program holds. It keeps little itself: address, filters, scripts and the closed
// flag live in the shared ViewState, where commands and posted steps find them. Page content does
// not exist, so scripts and messages are reported and not run.
class WebView final : public Object<Stub_ICoreWebView2_29> {
 public:
  explicit WebView(std::shared_ptr<ViewState> state)
      : state_(std::move(state)), view_(state_->number), settings_(make<Settings>(view_)) {
    // Makes the view reachable for commands. The destructor undoes it, and navigation steps still
    // queued then find null and stop.
    state_->web_view = this;
  }
  ~WebView() override { state_->web_view = nullptr; }

  STANDIN_EVENTS_ICoreWebView2_29(STANDIN_EVENT)

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    call("ICoreWebView2::get_Settings", view_);
    if (state_->closed) return closed_error();
    return settings_.hand_out(settings);
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    call("ICoreWebView2::get_Source", view_);
    // Not refused after a close, unlike get_Settings. Before the first commit this is about:blank.
    if (uri == nullptr) return E_POINTER;
    *uri = engine_string(state_->source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    call("ICoreWebView2::Navigate", view_, Json::object({{"uri", utf8(uri)}}));
    if (state_->closed) return closed_error();
    if (uri == nullptr || *uri == L'\0') return E_INVALIDARG;
    // Set at once, not when the posted navigation starts, so that the view cannot be given to a
    // new window in between.
    state_->navigated = true;
    // This only queues the start: NavigationStarting is raised after Navigate has returned. The
    // empty command selects the defaults, a navigation the network would answer with status 200.
    navigate(state_, uri, false, false, engine().next_navigation++, Json::object());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    call("ICoreWebView2::Reload", view_);
    if (state_->closed) return closed_error();
    // Uses the last committed address, not one that is still loading, and a new navigation id.
    navigate(state_, state_->source, false, false, engine().next_navigation++, Json::object());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    call("ICoreWebView2::Stop", view_);
    return state_->closed ? closed_error() : S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    // Taken before the checks below, so a refused call uses up an id as well and the report can
    // name it.
    const std::wstring id = std::to_wstring(engine().next_script++);
    call("ICoreWebView2::AddScriptToExecuteOnDocumentCreated", view_,
         Json::object({{"script", utf8(script)}, {"id", utf8(id)}}));
    if (state_->closed) return closed_error();
    if (script == nullptr) return E_INVALIDARG;
    // Kept with its id so that it can be removed again; there is no document for it to run in.
    state_->scripts.emplace_back(id, script);
    const auto done =
        Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::retain(handler);
    // The id reaches the program through the handler after this call has returned, as with the
    // real engine. The lambda holds the handler and the id but not the web view, which may be gone
    // by then.
    post([done, id] {
      if (done) done->Invoke(S_OK, id.c_str());
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
    call("ICoreWebView2::RemoveScriptToExecuteOnDocumentCreated", view_,
         Json::object({{"id", utf8(id)}}));
    if (id == nullptr) return E_INVALIDARG;
    // The id is compared by content, not by pointer. An unknown id removes nothing and still
    // returns S_OK.
    std::erase_if(state_->scripts, [id](const auto& script) { return script.first == id; });
    return S_OK;
  }
  // The script's text goes to the test, and the outcome comes from the plan that "script-result"
  // set last. A null handler is allowed: the script then completes unseen.
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    call("ICoreWebView2::ExecuteScript", view_, Json::object({{"script", utf8(script)}}));
    if (state_->closed) return closed_error();
    if (state_->plan.sync != S_OK) return state_->plan.sync;
    const auto done = Ref<ICoreWebView2ExecuteScriptCompletedHandler>::retain(handler);
    run_script(view_, false, state_->plan, state_->held,
               [done](HRESULT result, const std::string& json, const Json&) {
                 if (done) done->Invoke(result, wide(json).c_str());
               });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScriptWithResult(
      LPCWSTR script, ICoreWebView2ExecuteScriptWithResultCompletedHandler* handler) override {
    call("ICoreWebView2_21::ExecuteScriptWithResult", view_,
         Json::object({{"script", utf8(script)}}));
    if (state_->closed) return closed_error();
    if (state_->plan.sync != S_OK) return state_->plan.sync;
    const auto done = Ref<ICoreWebView2ExecuteScriptWithResultCompletedHandler>::retain(handler);
    // Copied so that the lambda needs no pointer to this object, which the program may release
    // before the completion runs.
    const int view = view_;
    run_script(view_, false, state_->plan, state_->held,
               [done, view](HRESULT result, const std::string& json, const Json& exception) {
                 if (!done) return;
                 // When the execution itself fails there is no result object to hand out, so the
                 // handler gets null.
                 if (FAILED(result)) {
                   done->Invoke(result, nullptr);
                   return;
                 }
                 // A script that threw counts as an execution that succeeded: the handler gets
                 // S_OK, and the result object carries the exception with "null" as its JSON.
                 const Ref<ExecuteScriptResult> outcome = make<ExecuteScriptResult>(
                     view, wide(exception.is_null() ? json : "null"), exception);
                 done->Invoke(S_OK, outcome.get());
               });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    call("ICoreWebView2::PostWebMessageAsJson", view_, Json::object({{"json", utf8(json)}}));
    if (state_->closed) return closed_error();
    return json == nullptr ? E_POINTER : S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    call("ICoreWebView2::PostWebMessageAsString", view_, Json::object({{"text", utf8(text)}}));
    if (state_->closed) return closed_error();
    return text == nullptr ? E_POINTER : S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override {
    call("ICoreWebView2::get_BrowserProcessId", view_);
    if (id == nullptr) return E_POINTER;
    *id = GetCurrentProcessId();
    return S_OK;
  }
  // No history is kept, so there is nothing to go back or forward to.
  STANDIN_GET(ICoreWebView2, CanGoBack, BOOL, FALSE)
  STANDIN_GET(ICoreWebView2, CanGoForward, BOOL, FALSE)
  STANDIN_GET(ICoreWebView2, ContainsFullScreenElement, BOOL, FALSE)
  STANDIN_GET_TEXT(ICoreWebView2, DocumentTitle, state_->title)
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    call("ICoreWebView2::AddWebResourceRequestedFilter", view_,
         Json::object({{"uri", utf8(uri)}, {"context", static_cast<int>(context)}}));
    if (uri == nullptr) return E_INVALIDARG;
    // The older call has no parameter for the source, so its filter covers requests from documents
    // and not those from workers.
    state_->filters.push_back(
        {uri, context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    call("ICoreWebView2::RemoveWebResourceRequestedFilter", view_,
         Json::object({{"uri", utf8(uri)}, {"context", static_cast<int>(context)}}));
    if (uri == nullptr) return E_INVALIDARG;
    // Erases each equal entry, so a filter added twice is gone after one removal. Filters added
    // with other source kinds stay.
    std::erase_if(state_->filters, [&](const Filter& f) {
      return f.pattern == uri && f.context == context &&
             f.sources == COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources) override {
    call("ICoreWebView2_22::AddWebResourceRequestedFilterWithRequestSourceKinds", view_,
         Json::object({{"uri", utf8(uri)},
                       {"context", static_cast<int>(context)},
                       {"source_kinds", static_cast<unsigned>(sources)}}));
    if (uri == nullptr) return E_INVALIDARG;
    state_->filters.push_back({uri, context, sources});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources) override {
    call("ICoreWebView2_22::RemoveWebResourceRequestedFilterWithRequestSourceKinds", view_,
         Json::object({{"uri", utf8(uri)},
                       {"context", static_cast<int>(context)},
                       {"source_kinds", static_cast<unsigned>(sources)}}));
    if (uri == nullptr) return E_INVALIDARG;
    // The source kinds are compared as a whole: a filter for documents and shared workers is not
    // narrowed by removing documents alone.
    std::erase_if(state_->filters, [&](const Filter& f) {
      return f.pattern == uri && f.context == context && f.sources == sources;
    });
    return S_OK;
  }
  // Defined after Environment, whose complete type it needs.
  HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) override;
  STANDIN_GET(ICoreWebView2_20, FrameId, UINT32, 0)

  Events& events() { return events_; }
  const std::shared_ptr<ViewState>& state() const { return state_; }

 private:
  // Declared before view_ and settings_, which are initialized from it in this order.
  std::shared_ptr<ViewState> state_;
  int view_;
  Events events_;
  Ref<Settings> settings_;
};

// The window side of a web view: bounds, visibility, zoom and focus. It owns a reference to the
// WebView, so the web view lives at least as long as its controller. Many of its setters are
// refused after the close, while the getters still give the last values.
class Controller final : public Object<Stub_ICoreWebView2Controller4> {
 public:
  Controller(std::shared_ptr<ViewState> state, Ref<WebView> web_view)
      : state_(std::move(state)), view_(state_->number), web_view_(std::move(web_view)) {
    state_->controller = this;
    // Starts with the bounds of the parent's client area; without a parent they stay all zero.
    if (state_->parent != nullptr) GetClientRect(state_->parent, &bounds_);
  }
  ~Controller() override { state_->controller = nullptr; }

  STANDIN_EVENTS_ICoreWebView2Controller4(STANDIN_EVENT)

  STANDIN_GET(ICoreWebView2Controller, IsVisible, BOOL, visible_)
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    call("ICoreWebView2Controller::put_IsVisible", view_,
         Json::object({{"visible", visible != FALSE}}));
    if (state_->closed) return closed_error();
    visible_ = visible;
    return S_OK;
  }
  STANDIN_GET(ICoreWebView2Controller, Bounds, RECT, bounds_)
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    call("ICoreWebView2Controller::put_Bounds", view_,
         Json::object(
             {{"rect", Json::array({bounds.left, bounds.top, bounds.right, bounds.bottom})}}));
    if (state_->closed) return closed_error();
    bounds_ = bounds;
    return S_OK;
  }
  STANDIN_GET(ICoreWebView2Controller, ZoomFactor, double, zoom_)
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override {
    call("ICoreWebView2Controller::put_ZoomFactor", view_, Json::object({{"zoom", zoom}}));
    if (state_->closed) return closed_error();
    // Setting the zoom it already has raises no event, which keeps a program that sets the zoom
    // inside its ZoomFactorChanged handler from looping.
    if (zoom != zoom_) {
      zoom_ = zoom;
      zoom_changed();
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override {
    call(
        "ICoreWebView2Controller::SetBoundsAndZoomFactor", view_,
        Json::object({{"rect", Json::array({bounds.left, bounds.top, bounds.right, bounds.bottom})},
                      {"zoom", zoom}}));
    if (state_->closed) return closed_error();
    bounds_ = bounds;
    // The same rule as in put_ZoomFactor: new bounds alone raise no zoom event.
    if (zoom != zoom_) {
      zoom_ = zoom;
      zoom_changed();
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    call("ICoreWebView2Controller::MoveFocus", view_,
         Json::object({{"reason", static_cast<int>(reason)}}));
    return state_->closed ? closed_error() : S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    call("ICoreWebView2Controller::NotifyParentWindowPositionChanged", view_);
    return state_->closed ? closed_error() : S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
    call("ICoreWebView2Controller::get_ParentWindow", view_);
    if (parent == nullptr) return E_POINTER;
    *parent = state_->parent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override {
    // The handle is reported as a number, so that the test can compare it with the windows it
    // knows.
    call("ICoreWebView2Controller::put_ParentWindow", view_,
         Json::object(
             {{"hwnd", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(parent))}}));
    state_->parent = parent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // close_view() writes the report itself, because it has to count the remaining handlers before
    // it drops them.
    close_view(state_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override {
    call("ICoreWebView2Controller::get_CoreWebView2", view_);
    if (web_view == nullptr) return E_POINTER;
    // A caller that ignores the error finds null rather than a stale pointer. References to the
    // web view obtained earlier stay valid.
    if (state_->closed) {
      *web_view = nullptr;
      return closed_error();
    }
    return web_view_.hand_out(web_view);
  }
  STANDIN_GET(ICoreWebView2Controller2, DefaultBackgroundColor, COREWEBVIEW2_COLOR, background_)
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
    call("ICoreWebView2Controller2::put_DefaultBackgroundColor", view_,
         Json::object({{"argb", Json::array({color.A, color.R, color.G, color.B})}}));
    background_ = color;
    return S_OK;
  }
  STANDIN_GET(ICoreWebView2Controller3, RasterizationScale, double, scale_)
  HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) override {
    call("ICoreWebView2Controller3::put_RasterizationScale", view_,
         Json::object({{"scale", scale}}));
    scale_ = scale;
    return S_OK;
  }
  STANDIN_GET(ICoreWebView2Controller3, ShouldDetectMonitorScaleChanges, BOOL, detect_)
  HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL detect) override {
    call("ICoreWebView2Controller3::put_ShouldDetectMonitorScaleChanges", view_,
         Json::object({{"value", detect != FALSE}}));
    detect_ = detect;
    return S_OK;
  }
  STANDIN_GET(ICoreWebView2Controller3, BoundsMode, COREWEBVIEW2_BOUNDS_MODE, bounds_mode_)
  HRESULT STDMETHODCALLTYPE put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE mode) override {
    call("ICoreWebView2Controller3::put_BoundsMode", view_,
         Json::object({{"value", static_cast<int>(mode)}}));
    bounds_mode_ = mode;
    return S_OK;
  }
  STANDIN_GET(ICoreWebView2Controller4, AllowExternalDrop, BOOL, external_drop_)
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) override {
    call("ICoreWebView2Controller4::put_AllowExternalDrop", view_,
         Json::object({{"value", allow != FALSE}}));
    external_drop_ = allow;
    return S_OK;
  }

  Events& events() { return events_; }
  // The user zoomed with the engine's own keys or the wheel: no call of the program's.
  void zoom_by_user(double zoom) {
    // Goes past put_ZoomFactor, so the test sees the event without a call before it.
    if (zoom == zoom_) return;
    zoom_ = zoom;
    zoom_changed();
  }

 private:
  void zoom_changed() {
    // Posted, so the handlers run after the setter has returned. The captured reference keeps the
    // controller alive until then, even if the program releases it meanwhile.
    post([self = Ref<Controller>::retain(this)] {
      const int n = self->events_.raise<ICoreWebView2ZoomFactorChangedEventHandler>(
          "ZoomFactorChanged", static_cast<ICoreWebView2Controller*>(self.get()),
          static_cast<IUnknown*>(nullptr));
      report(
          Json::object({{"event", "ZoomFactorChanged"}, {"view", self->view_}, {"handlers", n}}));
    });
  }

  // Declared before view_, which reads the number through it.
  std::shared_ptr<ViewState> state_;
  int view_;
  Ref<WebView> web_view_;
  Events events_;
  RECT bounds_{};
  BOOL visible_ = TRUE;
  double zoom_ = 1.0;
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
  double scale_ = 1.0;
  BOOL detect_ = TRUE;
  COREWEBVIEW2_BOUNDS_MODE bounds_mode_ = COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS;
  BOOL external_drop_ = TRUE;
};

// The root object the program gets first. It numbers and creates the web views, makes requests and
// responses for the program, and at its last release reports what is still alive.
class Environment final : public Object<Stub_ICoreWebView2Environment15> {
 public:
  Environment() { engine().environment = this; }
  ~Environment() override { engine().environment = nullptr; }

  STANDIN_EVENTS_ICoreWebView2Environment15(STANDIN_EVENT)

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    // Counted even if the call fails below, so view numbers follow the order of the calls, not of
    // the successes.
    const int number = ++engine().controllers_asked;
    call("ICoreWebView2Environment::CreateCoreWebView2Controller", 0,
         Json::object(
             {{"view", number},
              {"hwnd", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(parent))}}));
    if (handler == nullptr) return E_POINTER;
    const auto done =
        Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::retain(handler);
    post([done, parent, number] {
      // The window may have been destroyed between the call and this task. The handler then gets
      // an error, and the view's number stays without a state.
      if (!IsWindow(parent)) {
        report(Json::object(
            {{"event", "ControllerCreated"}, {"view", number}, {"error", "no such window"}}));
        done->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE), nullptr);
        return;
      }
      auto state = std::make_shared<ViewState>();
      state->number = number;
      state->parent = parent;
      // Grows the list up to this number. If view 1 failed and view 2 comes now, the list gets two
      // slots and the first stays null.
      if (engine().views.size() < static_cast<std::size_t>(number)) {
        engine().views.resize(static_cast<std::size_t>(number));
      }
      engine().views[static_cast<std::size_t>(number - 1)] = state;
      // The web view comes first because the controller takes a reference to it; both share the
      // state made above.
      const Ref<WebView> web_view = make<WebView>(state);
      const Ref<Controller> controller = make<Controller>(state, web_view);
      // The handler must take its own reference to the controller. If it doesn't, the local ones
      // end with this task, and both objects go away. Reporting after the handler means that the
      // test reads "ControllerCreated" behind the calls the handler made.
      done->Invoke(S_OK, controller.get());
      report(Json::object({{"event", "ControllerCreated"}, {"view", number}}));
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    call("ICoreWebView2Environment::CreateWebResourceResponse", 0,
         Json::object({{"status", status}, {"reason", utf8(reason)}, {"headers", utf8(headers)}}));
    // Only the out pointer is required: a null reason or null headers count as empty, and a null
    // stream gives an empty body.
    if (response == nullptr) return E_POINTER;
    *response = new WebResourceResponse(content, status, reason != nullptr ? reason : L"",
                                        parse_header_text(headers != nullptr ? headers : L""));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceRequest(LPCWSTR uri, LPCWSTR method, IStream* body, LPCWSTR headers,
                           ICoreWebView2WebResourceRequest** request) override {
    call("ICoreWebView2Environment2::CreateWebResourceRequest", 0,
         Json::object({{"uri", utf8(uri)}, {"method", utf8(method)}, {"headers", utf8(headers)}}));
    // The body is read out of the stream right now, so later changes to the program's stream don't
    // show in the request. A null method means GET.
    if (request == nullptr || uri == nullptr) return E_POINTER;
    *request = new WebResourceRequest(0, uri, method != nullptr ? method : L"GET", read_all(body),
                                      parse_header_text(headers != nullptr ? headers : L""));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    call("ICoreWebView2Environment::get_BrowserVersionString", 0);
    if (version == nullptr) return E_POINTER;
    *version = engine_string(std::wstring(L"143.0.3650.0 stand-in"));
    return S_OK;
  }
  STANDIN_GET_TEXT(ICoreWebView2Environment7, UserDataFolder, engine().user_data_folder)

  Events& events() { return events_; }

 protected:
  // Tells the test which objects the program still holds as it lets go of the environment; an
  // empty "alive" means that nothing was leaked.
  void last_release() override {
    Json alive = census();
    // This environment is still counted until its destructor has run.
    const double left = alive[Stub_ICoreWebView2Environment15::kInterfaceName].num() - 1;
    Json without = Json::object();
    for (const auto& [kind, count] : alive.members()) {
      if (kind != Stub_ICoreWebView2Environment15::kInterfaceName) without.set(kind, count);
    }
    if (left > 0) without.set(Stub_ICoreWebView2Environment15::kInterfaceName, left);
    report(Json::object({{"event", "EnvironmentReleased"}, {"alive", without}}));
  }

 private:
  // Read by the shared macros, which report with a member of this name; 0 keeps the view out of
  // those reports.
  int view_ = 0;
  Events events_;
};

HRESULT STDMETHODCALLTYPE WebView::get_Environment(ICoreWebView2Environment** environment) {
  call("ICoreWebView2_2::get_Environment", view_);
  if (environment == nullptr) return E_POINTER;
  *environment = engine().environment;
  // The program may hold a web view longer than the environment; there is nothing to hand out
  // then. Otherwise the caller gets a reference of its own, which it must release.
  if (*environment == nullptr) return closed_error();
  (*environment)->AddRef();
  return S_OK;
}

void run_script(int view, bool, ScriptPlan& plan, std::vector<std::function<void()>>& held,
                std::function<void(HRESULT, const std::string&, const Json&)> complete) {
  // A copy, so that a "script-result" command arriving before the completion changes later scripts
  // and not this one.
  const ScriptPlan now = plan;
  auto finish = [complete = std::move(complete), now] {
    // A failed execution has no result, so its JSON is "null" whatever the plan says.
    complete(now.async, FAILED(now.async) ? std::string("null") : now.result, now.exception);
  };
  // The completion, and with it the program's handler, stays in the list until close_view() drops
  // it. The report tells the test that the script is now waiting.
  if (now.hold) {
    held.push_back(std::move(finish));
    report(Json::object({{"event", "ScriptHeld"}, {"view", view}}));
    return;
  }
  post(std::move(finish));
}

// Finds a web view by its interface pointer and gives its number, or 0 if it is not one of ours.
// Null slots and released views are skipped first, so a null argument matches nothing.
int view_of(ICoreWebView2* web_view) {
  for (const auto& state : engine().views) {
    if (state && state->web_view != nullptr &&
        static_cast<ICoreWebView2*>(state->web_view) == web_view) {
      return state->number;
    }
  }
  return 0;
}

// The common shape of an event's report. "handlers" is the number that raise() returned; extra
// members are put on the same level, not nested.
Json event_report(const char* event, int view, int handlers, Json extra = Json::object()) {
  Json line = Json::object({{"event", event}, {"view", view}, {"handlers", handlers}});
  for (const auto& [name, value] : extra.members()) line.set(name, value);
  return line;
}

ICoreWebView2* core(const std::shared_ptr<ViewState>& state) {
  return state->web_view;
}

// The document request of a navigation or a resource the page asks for, put to the program
// when one of its filters matches; `then` gets the response's description (null when none was
// set, or no filter matched and the request would go to the network).
void request_resource(std::shared_ptr<ViewState> state, const std::wstring& uri,
                      const Json& command, std::function<void(const Json&)> then) {
  const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = context_of(command["context"]);
  const COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source =
      source_kind_of(command["source_kind"]);
  // A flag rather than a call per match: with several matching filters the program still sees one
  // event.
  bool matched = false;
  for (const Filter& filter : state->filters) {
    if (glob_match(filter.pattern.c_str(), uri.c_str()) &&
        (filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context) &&
        (filter.sources & source) != 0) {
      matched = true;
    }
  }
  // Nobody is asked, but `then` still runs, at once and with null, so a navigation continues as if
  // the network had answered.
  if (!matched || state->web_view == nullptr) {
    report(event_report("WebResourceRequested", state->number, 0,
                        Json::object({{"uri", utf8(uri)}, {"matched", false}})));
    if (then) then(Json());
    return;
  }
  const Ref<WebResourceRequest> request =
      make<WebResourceRequest>(state->number, uri, wide(command.text("method", "GET")),
                               command.text("body"), header_list(command["headers"]));
  const Ref<WebResourceRequestedArgs> args =
      make<WebResourceRequestedArgs>(state->number, request, context, source);
  const int n = state->web_view->events().raise<ICoreWebView2WebResourceRequestedEventHandler>(
      "WebResourceRequested", core(state),
      static_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args.get()));
  // Set after the handlers were raised, for their number, and before handlers_returned() is
  // called. A program that took a deferral answers later, so the response is read in here and not
  // right after raise(). The captured references keep arguments and state alive until then.
  args->pending()->settled = [args, state, uri, n, then] {
    Json response;
    if (ICoreWebView2WebResourceResponse* given = args->response()) {
      // The cast holds for responses made by CreateWebResourceResponse. An
      // ICoreWebView2WebResourceResponse the program implemented itself must not be passed.
      response = static_cast<WebResourceResponse*>(given)->describe();
    }
    report(event_report("WebResourceRequested", state->number, n,
                        Json::object({{"uri", utf8(uri)},
                                      {"matched", true},
                                      {"deferral", args->pending()->outcome()},
                                      {"response", response}})));
    if (then) then(response);
  };
  args->pending()->handlers_returned();
}

// Starts a navigation: raises NavigationStarting, lets the program cancel, then asks it for the
// document and queues the commit. The command carries the test's choices for the outcome. The
// caller picks the id, so that a redirect can go on under the id of its navigation.
void navigate(std::shared_ptr<ViewState> state, std::wstring uri, bool user, bool redirected,
              UINT64 id, Json command) {
  post([state, uri, user, redirected, id, command] {
    // Tested again when the task runs, because the program may have closed or released the web
    // view since.
    if (state->closed || state->web_view == nullptr) return;
    // A step in the history, a reload, or a new document (the default).
    const std::string kind = command.text("navigation_kind");
    const COREWEBVIEW2_NAVIGATION_KIND navigation_kind =
        kind == "back_or_forward" ? COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD
        : kind == "reload"        ? COREWEBVIEW2_NAVIGATION_KIND_RELOAD
                                  : COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
    const Ref<NavigationStartingArgs> args = make<NavigationStartingArgs>(
        state->number, uri, user, redirected, id, header_list(command["headers"]), navigation_kind);
    const int n = state->web_view->events().raise<ICoreWebView2NavigationStartingEventHandler>(
        "NavigationStarting", core(state),
        static_cast<ICoreWebView2NavigationStartingEventArgs*>(args.get()));
    const bool cancelled = args->cancelled();
    report(event_report("NavigationStarting", state->number, n,
                        Json::object({{"uri", utf8(uri)},
                                      {"id", id},
                                      {"user_initiated", user},
                                      {"redirected", redirected},
                                      {"cancel", cancelled}})));
    // A cancelled navigation still completes, as a failure with OPERATION_CANCELED and HTTP status
    // 0. It skips commit(), so the address stays what it was.
    if (cancelled) {
      post([state, id] {
        complete_navigation(state, id, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
      });
      return;
    }
    // The document's request is under way; the test goes on with a redirect or a completion.
    if (command.boolean("hold")) return;
    // A fresh description, not the test's command: the document is fetched with GET, and the
    // command's headers show only in NavigationStarting.
    Json document = Json::object({{"context", "document"}, {"source_kind", "document"}});
    request_resource(state, uri, document, [state, uri, id, command](const Json& response) {
      // A response from the program decides the status; without one it is the command's "status",
      // or 200.
      const int status = response.is_null() ? static_cast<int>(command.number("status", 200))
                                            : static_cast<int>(response.number("status"));
      // Statuses below 400 count as success: 304 does, 404 does not. The command's "success"
      // overrides this, for instance to fail a navigation that got a 200.
      const bool success = command.boolean("success", status < 400);
      // Queued rather than called, so the commit does not run inside the program's completion of a
      // deferral.
      post([state, uri, id, status, success] { commit(state, uri, id, status, success); });
    });
  });
}

void commit(std::shared_ptr<ViewState> state, std::wstring uri, UINT64 id, int http_status,
            bool success) {
  if (state->closed || state->web_view == nullptr) return;
  // Changed before the events, so a SourceChanged handler that calls get_Source reads the new
  // address.
  state->source = uri;
  Events& events = state->web_view->events();
  const Ref<SourceChangedArgs> source = make<SourceChangedArgs>(state->number);
  int n = events.raise<ICoreWebView2SourceChangedEventHandler>(
      "SourceChanged", core(state),
      static_cast<ICoreWebView2SourceChangedEventArgs*>(source.get()));
  report(event_report("SourceChanged", state->number, n, Json::object({{"source", utf8(uri)}})));
  n = events.raise<ICoreWebView2HistoryChangedEventHandler>("HistoryChanged", core(state),
                                                            static_cast<IUnknown*>(nullptr));
  // Content loaded by a failed navigation is flagged as an error page, hence the negation.
  const Ref<ContentLoadingArgs> loading = make<ContentLoadingArgs>(state->number, id, !success);
  n = events.raise<ICoreWebView2ContentLoadingEventHandler>(
      "ContentLoading", core(state),
      static_cast<ICoreWebView2ContentLoadingEventArgs*>(loading.get()));
  report(event_report("ContentLoading", state->number, n, Json::object({{"id", id}})));
  // The last two events come in tasks of their own, so the program's messages and the test's
  // commands can run in between, and a close in that gap ends the navigation silently.
  post([state, id, success, http_status] {
    if (state->closed || state->web_view == nullptr) return;
    const Ref<DomContentLoadedArgs> loaded = make<DomContentLoadedArgs>(state->number, id);
    state->web_view->events().raise<ICoreWebView2DOMContentLoadedEventHandler>(
        "DOMContentLoaded", core(state),
        static_cast<ICoreWebView2DOMContentLoadedEventArgs*>(loaded.get()));
    // Queued from inside the first task, which keeps NavigationCompleted behind DOMContentLoaded.
    post([state, id, success, http_status] {
      complete_navigation(
          state, id, success,
          success ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN : COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN,
          http_status);
    });
  });
}

void complete_navigation(std::shared_ptr<ViewState> state, UINT64 id, bool success,
                         COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status) {
  // The end of a navigation, reached from commit(), from a cancellation or straight from the
  // test's command. On a closed view nothing is raised and nothing reported.
  if (state->closed || state->web_view == nullptr) return;
  const Ref<NavigationCompletedArgs> args =
      make<NavigationCompletedArgs>(state->number, id, success, status, http_status);
  const int n = state->web_view->events().raise<ICoreWebView2NavigationCompletedEventHandler>(
      "NavigationCompleted", core(state),
      static_cast<ICoreWebView2NavigationCompletedEventArgs*>(args.get()));
  report(event_report("NavigationCompleted", state->number, n,
                      Json::object({{"id", id},
                                    {"success", success},
                                    {"web_error_status", static_cast<int>(status)},
                                    {"http_status", http_status}})));
}

// Counts the handlers the program has left on a view's objects and sorts them by object and event.
// Web view and controller are listed even with none, frames only if some remain. Objects already
// released add nothing.
int handlers_of(const std::shared_ptr<ViewState>& state, Json& by_object) {
  int count = 0;
  if (state->web_view != nullptr) {
    count += state->web_view->events().count();
    by_object.set("ICoreWebView2", state->web_view->events().by_event());
  }
  if (state->controller != nullptr) {
    count += state->controller->events().count();
    by_object.set("ICoreWebView2Controller", state->controller->events().by_event());
  }
  auto frame_handlers = [&](Frame* frame) {
    count += frame->events().count();
    if (frame->events().count() > 0) {
      by_object.set("ICoreWebView2Frame " + std::to_string(frame->id()),
                    frame->events().by_event());
    }
  };
  for (const auto& [id, frame] : state->frames) frame_handlers(frame.get());
  // Destroyed frames count too: a handler left on one is still the program's to remove.
  for (const Ref<Frame>& frame : state->gone_frames) frame_handlers(frame.get());
  return count;
}

// Closes a view once and drops the engine's references to the program's objects. The report comes
// first and names the handlers still registered, so the test can tell whether the program cleaned
// up before closing.
void close_view(const std::shared_ptr<ViewState>& state) {
  Json by_object = Json::object();
  const int left = handlers_of(state, by_object);
  call("ICoreWebView2Controller::Close", state->number,
       Json::object({{"handlers_left", left}, {"left", by_object}, {"again", state->closed}}));
  // A second close is reported with "again": true and does nothing else.
  if (state->closed) return;
  // Set before the handlers are released: a release can run the program's code, and its calls back
  // into this view must find it closed.
  state->closed = true;
  // The engine lets go of everything the program gave it for this web view; completions it held
  // are never called.
  std::vector<std::function<void()>> held = std::move(state->held);
  held.clear();
  std::map<UINT32, Ref<Frame>> frames = std::move(state->frames);
  std::vector<Ref<Frame>> gone = std::move(state->gone_frames);
  // The frames may live on in the program's hands, so their handlers are dropped explicitly and
  // not left to the frames' destruction.
  for (auto& [id, frame] : frames) frame->events().clear();
  for (Ref<Frame>& frame : gone) frame->events().clear();
  if (state->web_view != nullptr) state->web_view->events().clear();
  if (state->controller != nullptr) state->controller->events().clear();
}

// --- the test's commands ---

std::shared_ptr<ViewState> target(const Json& command) {
  // View 1 is the default, so tests with a single web view need not name it.
  const int number = static_cast<int>(command.number("view", 1));
  std::shared_ptr<ViewState> state = view_state(number);
  // Only existence is tested. A closed view whose object the program still holds passes, which
  // lets the test check that events after the close reach no handler.
  if (!state || state->web_view == nullptr) {
    report(Json::object({{"error", "no such web view"}, {"view", number}, {"command", command}}));
    return nullptr;
  }
  return state;
}

Ref<Frame> frame_of(const std::shared_ptr<ViewState>& state, const Json& command) {
  // Looks among the living frames alone; one that "frame-destroyed" has moved away counts as
  // unknown.
  const auto id = static_cast<UINT32>(command.number("frame"));
  const auto found = state->frames.find(id);
  if (found == state->frames.end()) {
    report(Json::object({{"error", "no such frame"}, {"view", state->number}, {"frame", id}}));
    return {};
  }
  return found->second;
}

// Asks the program what to do about a window the page wants to open. The frame information is
// given only if the command has "frame_source"; otherwise the program gets an empty reference.
void new_window_requested(const std::shared_ptr<ViewState>& state, const Json& command) {
  const bool has_frame = command.has("frame_source");
  const Ref<FrameInfo> frame =
      has_frame
          ? make<FrameInfo>(state->number, wide(command.text("frame_name")),
                            wide(command.text("frame_source")),
                            static_cast<UINT32>(command.number("frame")), !command.has("frame"))
          : Ref<FrameInfo>();
  const Ref<NewWindowArgs> args = make<NewWindowArgs>(
      state->number, wide(command.text("uri")), command.boolean("user_initiated", true),
      wide(command.text("name")), make<WindowFeatures>(state->number, command["features"]), frame);
  const int n = state->web_view->events().raise<ICoreWebView2NewWindowRequestedEventHandler>(
      "NewWindowRequested", core(state),
      static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args.get()));
  // The answer is read once the event is settled, since a program may take a deferral, create the
  // new web view and set it later.
  args->pending()->settled = [args, state, n] {
    const int new_view = args->new_window() != nullptr ? view_of(args->new_window()) : 0;
    report(event_report(
        "NewWindowRequested", state->number, n,
        Json::object({{"uri", utf8(args->uri())},
                      {"handled", args->handled()},
                      {"new_window", new_view != 0 ? Json(new_view) : Json()},
                      {"deferral", args->pending()->outcome()},
                      // Neither handled nor given a window: the engine would open one itself.
                      {"engine_opens_window", !args->handled() && new_view == 0}})));
    // The view the program supplied now loads the requested address, as the opener's new window.
    // With no view given the number is 0, view_state() returns null, and this is skipped.
    if (const std::shared_ptr<ViewState> opened = view_state(new_view)) {
      opened->navigated = true;
      navigate(opened, args->uri(), false, false, engine().next_navigation++, Json::object());
    }
  };
  args->pending()->handlers_returned();
}

// Offers a download to the program and then plays its end. The path starts as the command's
// "result_path", and the program may change it or cancel before the event is settled.
void download_starting(const std::shared_ptr<ViewState>& state, const Json& command) {
  const Ref<DownloadOperation> operation = make<DownloadOperation>(state->number, command);
  const Ref<DownloadStartingArgs> args =
      make<DownloadStartingArgs>(state->number, operation, wide(command.text("result_path")));
  const int n = state->web_view->events().raise<ICoreWebView2DownloadStartingEventHandler>(
      "DownloadStarting", core(state),
      static_cast<ICoreWebView2DownloadStartingEventArgs*>(args.get()));
  // The command is captured as a copy because a deferral can settle the event long after the
  // command's own object is gone.
  args->pending()->settled = [args, state, n, command] {
    bool written = false;
    // With a cancellation or an empty path no file is touched, and "written" stays false.
    if (!args->cancelled() && !args->path().empty()) {
      // The engine writes the file where it was told, as a finished download.
      std::ofstream out(std::filesystem::path(args->path()), std::ios::binary);
      const std::string content = command.text("content");
      out.write(content.data(), static_cast<std::streamsize>(content.size()));
      written = static_cast<bool>(out);
      // The operation then names the path really used, which may differ from the one first
      // proposed.
      args->operation()->set_result_path(args->path());
    }
    report(event_report("DownloadStarting", state->number, n,
                        Json::object({{"uri", command.text("uri")},
                                      {"cancel", args->cancelled()},
                                      {"handled", args->handled()},
                                      {"path", utf8(args->path())},
                                      {"written", written},
                                      {"deferral", args->pending()->outcome()}})));
  };
  args->pending()->handlers_returned();
}

// Builds the menu the engine would show from the command's list of names and passes it to the
// program, which may alter it or take over.
void context_menu_requested(const std::shared_ptr<ViewState>& state, const Json& command) {
  std::vector<Ref<ContextMenuItem>> items;
  for (const Json& item : command["items"].items()) {
    const std::string name = item.str();
    items.push_back(make<ContextMenuItem>(state->number, wide(name), name == "-"));
  }
  const Ref<ContextMenuRequestedArgs> args = make<ContextMenuRequestedArgs>(
      state->number, make<ContextMenuItems>(state->number, std::move(items)),
      make<ContextMenuTarget>(state->number, wide(command.text("link")),
                              wide(command.text("source"))));
  const int n = state->web_view->events().raise<ICoreWebView2ContextMenuRequestedEventHandler>(
      "ContextMenuRequested", core(state),
      static_cast<ICoreWebView2ContextMenuRequestedEventArgs*>(args.get()));
  // Described after the handlers ran, so the list includes the program's additions and removals.
  // The answer is read right away: this event waits for no deferral.
  report(event_report(
      "ContextMenuRequested", state->number, n,
      Json::object({{"items", args->items()->describe()}, {"handled", args->handled()}})));
}

// Tells the program that a process of the engine has died. Without details it is a crashed render
// process with exit code -1. The views are not closed here; what follows is up to the program.
void process_failed(const std::shared_ptr<ViewState>& state, const Json& command) {
  const auto kind = enum_of<COREWEBVIEW2_PROCESS_FAILED_KIND>(
      command["kind"],
      {{"browser_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED},
       {"render_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED},
       {"render_process_unresponsive",
        COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE},
       {"frame_render_process_exited",
        COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED},
       {"utility_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED},
       {"gpu_process_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED}},
      COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  const auto reason = enum_of<COREWEBVIEW2_PROCESS_FAILED_REASON>(
      command["reason"],
      {{"unexpected", COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED},
       {"unresponsive", COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE},
       {"terminated", COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED},
       {"crashed", COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED},
       {"launch_failed", COREWEBVIEW2_PROCESS_FAILED_REASON_LAUNCH_FAILED},
       {"out_of_memory", COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY}},
      COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED);
  // The browser process takes every web view with it; the others only their own.
  std::vector<std::shared_ptr<ViewState>> struck;
  // The views are gathered before any event is raised, because a handler may close or create views
  // while the loop below runs.
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    for (const auto& view : engine().views) {
      if (view && !view->closed && view->web_view != nullptr) struck.push_back(view);
    }
  } else {
    struck.push_back(state);
  }
  for (const auto& view : struck) {
    // Tested again, since the handler for an earlier view may have closed this one.
    if (view->closed || view->web_view == nullptr) continue;
    const Ref<ProcessFailedArgs> args = make<ProcessFailedArgs>(
        view->number, kind, reason, static_cast<int>(command.number("exit_code", -1)),
        wide(command.text("description")));
    const int n = view->web_view->events().raise<ICoreWebView2ProcessFailedEventHandler>(
        "ProcessFailed", core(view), static_cast<ICoreWebView2ProcessFailedEventArgs*>(args.get()));
    report(event_report("ProcessFailed", view->number, n,
                        Json::object({{"kind", static_cast<int>(kind)}})));
  }
}

void frame_created(const std::shared_ptr<ViewState>& state, const Json& command) {
  const auto id = static_cast<UINT32>(command.number("frame"));
  const Ref<Frame> frame = make<Frame>(state, id, wide(command.text("name")));
  // Stays empty for a frame of the top document and also if the named parent is unknown; the event
  // then goes to the web view.
  Ref<Frame> parent;
  if (command.has("parent")) {
    const auto found = state->frames.find(static_cast<UINT32>(command.number("parent")));
    if (found != state->frames.end()) parent = found->second;
  }
  // Entered before the event, so that closing the view inside a handler finds this frame and drops
  // its handlers.
  state->frames[id] = frame;
  const Ref<FrameCreatedArgs> args = make<FrameCreatedArgs>(state->number, frame);
  int n = 0;
  // A nested frame is announced by its parent frame alone. Handlers on the web view hear only of
  // frames directly below the top document.
  if (parent) {
    n = parent->events().raise<ICoreWebView2FrameChildFrameCreatedEventHandler>(
        "FrameCreated", static_cast<ICoreWebView2Frame*>(parent.get()),
        static_cast<ICoreWebView2FrameCreatedEventArgs*>(args.get()));
  } else {
    n = state->web_view->events().raise<ICoreWebView2FrameCreatedEventHandler>(
        "FrameCreated", core(state), static_cast<ICoreWebView2FrameCreatedEventArgs*>(args.get()));
  }
  report(event_report(
      "FrameCreated", state->number, n,
      Json::object({{"frame", id}, {"parent", parent ? Json(command.number("parent")) : Json()}})));
}

// One set of arguments goes first to the web view's handlers and then to the frame's, so either
// may cancel, and the count is the sum of both.
void navigation_starting_in_frame(const std::shared_ptr<ViewState>& state, const Json& command) {
  const Ref<NavigationStartingArgs> args = make<NavigationStartingArgs>(
      state->number, wide(command.text("uri")), command.boolean("user_initiated"),
      command.boolean("redirected"), engine().next_navigation++, header_list(command["headers"]));
  int n = state->web_view->events().raise<ICoreWebView2NavigationStartingEventHandler>(
      "FrameNavigationStarting", core(state),
      static_cast<ICoreWebView2NavigationStartingEventArgs*>(args.get()));
  if (command.has("frame")) {
    // An unknown frame is reported as an error, though the web view's handlers have already run by
    // then.
    if (const Ref<Frame> frame = frame_of(state, command)) {
      n += frame->events().raise<ICoreWebView2FrameNavigationStartingEventHandler>(
          "NavigationStarting", static_cast<ICoreWebView2Frame*>(frame.get()),
          static_cast<ICoreWebView2NavigationStartingEventArgs*>(args.get()));
    }
  }
  report(event_report("FrameNavigationStarting", state->number, n,
                      Json::object({{"uri", command.text("uri")}, {"cancel", args->cancelled()}})));
}

// A key as the engine tells of it before the page: the modifiers named are held down for this
// thread meanwhile, where GetKeyState reads them.
void accelerator_key_pressed(const std::shared_ptr<ViewState>& state, const Json& command) {
  if (state->controller == nullptr) return;
  BYTE keys[256] = {};
  // Saved in full, to be put back after the event.
  GetKeyboardState(keys);
  BYTE held[256];
  std::copy(std::begin(keys), std::end(keys), std::begin(held));
  for (const auto& [name, vk] :
       {std::pair{"ctrl", VK_CONTROL}, std::pair{"shift", VK_SHIFT}, std::pair{"alt", VK_MENU}}) {
    // The high bit, 0x80, marks a key as down. Modifiers the command leaves out are set to up, so
    // keys really held on the machine can't influence the test.
    held[vk] = command.boolean(name) ? 0x80 : 0;
  }
  SetKeyboardState(held);
  const bool alt = command.boolean("alt");
  const Ref<AcceleratorKeyArgs> args = make<AcceleratorKeyArgs>(
      state->number,
      alt ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN,
      static_cast<UINT>(command.number("key")));
  const int n = state->controller->events().raise<ICoreWebView2AcceleratorKeyPressedEventHandler>(
      "AcceleratorKeyPressed", static_cast<ICoreWebView2Controller*>(state->controller),
      static_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(args.get()));
  // Put back as soon as the handlers have returned, so the faked modifiers affect nothing else on
  // this thread.
  SetKeyboardState(keys);
  report(event_report("AcceleratorKeyPressed", state->number, n,
                      Json::object({{"key", command.number("key")},
                                    {"handled", args->handled()},
                                    {"browser_key", args->browser_key()}})));
}

}  // namespace

// Runs one command of the test, chosen by its "do" member, on the thread that owns the window.
// Some events are raised before this returns, others only queued, so the test should wait for an
// event's report.
void handle_command(const Json& command) {
  const std::string what = command.text("do");
  // The id comes back unchanged. Commands run in the order they arrive, so a pong shows that the
  // earlier ones have been taken up, though tasks they queued may still be waiting.
  if (what == "ping") {
    report(Json::object({{"pong", command["id"]}}));
    return;
  }
  if (what == "census") {
    report(Json::object({{"census", census()}}));
    return;
  }
  // The commands above need no web view; the rest do. Without one the error is "no such web view",
  // even for a command that does not exist.
  const std::shared_ptr<ViewState> state = target(command);
  if (!state) return;
  Events& events = state->web_view->events();
  if (what == "navigation-starting") {
    // The test may name the id, for instance to send the redirect of a navigation it held earlier.
    // Otherwise the next free one is used.
    const UINT64 id =
        command.has("id") ? static_cast<UINT64>(command.number("id")) : engine().next_navigation++;
    navigate(state, wide(command.text("uri")), command.boolean("user_initiated"),
             command.boolean("redirected"), id, command);
  } else if (what == "navigation-completed") {
    const bool success = command.boolean("success", true);
    // A failure without a named cause counts as an aborted connection. The HTTP status defaults to
    // 200 for a success and to 0 for a failure.
    const auto status = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(static_cast<int>(command.number(
        "web_error_status", success ? 0 : COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED)));
    complete_navigation(state, static_cast<UINT64>(command.number("id")), success, status,
                        static_cast<int>(command.number("http_status", success ? 200 : 0)));
  } else if (what == "frame-navigation-starting") {
    navigation_starting_in_frame(state, command);
  } else if (what == "web-resource-requested") {
    // A resource of the page, not its document: nothing depends on the answer, so there is no
    // continuation, and the report is the whole result.
    request_resource(state, wide(command.text("uri")), command, nullptr);
  } else if (what == "web-message") {
    const Ref<WebMessageArgs> args = make<WebMessageArgs>(
        state->number, wide(command.text("source")), wide(command.text("json")));
    const int n = events.raise<ICoreWebView2WebMessageReceivedEventHandler>(
        "WebMessageReceived", core(state),
        static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args.get()));
    report(event_report("WebMessageReceived", state->number, n));
  } else if (what == "frame-created") {
    frame_created(state, command);
  } else if (what == "frame-web-message") {
    if (const Ref<Frame> frame = frame_of(state, command)) {
      const Ref<WebMessageArgs> args = make<WebMessageArgs>(
          state->number, wide(command.text("source")), wide(command.text("json")));
      const int n = frame->events().raise<ICoreWebView2FrameWebMessageReceivedEventHandler>(
          "WebMessageReceived", static_cast<ICoreWebView2Frame*>(frame.get()),
          static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args.get()));
      report(event_report("FrameWebMessageReceived", state->number, n,
                          Json::object({{"frame", frame->id()}})));
    }
  } else if (what == "frame-destroyed") {
    if (const Ref<Frame> frame = frame_of(state, command)) {
      // Marked before the event, so IsDestroyed already gives TRUE inside the handler. The local
      // reference keeps the frame alive while it moves from one list to the other.
      frame->destroy();
      state->frames.erase(frame->id());
      state->gone_frames.push_back(frame);
      const int n = frame->events().raise<ICoreWebView2FrameDestroyedEventHandler>(
          "Destroyed", static_cast<ICoreWebView2Frame*>(frame.get()),
          static_cast<IUnknown*>(nullptr));
      // Counted after the handlers ran: a program that removes its handlers when the frame is
      // destroyed shows 0 left.
      report(event_report(
          "FrameDestroyed", state->number, n,
          Json::object({{"frame", frame->id()}, {"handlers_left", frame->events().count()}})));
    }
  } else if (what == "new-window-requested") {
    new_window_requested(state, command);
  } else if (what == "download-starting") {
    download_starting(state, command);
  } else if (what == "document-title-changed") {
    // The event carries no title, so it must be stored first for the handler to read through
    // get_DocumentTitle.
    state->title = wide(command.text("title"));
    const int n = events.raise<ICoreWebView2DocumentTitleChangedEventHandler>(
        "DocumentTitleChanged", core(state), static_cast<IUnknown*>(nullptr));
    report(event_report("DocumentTitleChanged", state->number, n));
  } else if (what == "window-close-requested") {
    const int n = events.raise<ICoreWebView2WindowCloseRequestedEventHandler>(
        "WindowCloseRequested", core(state), static_cast<IUnknown*>(nullptr));
    report(event_report("WindowCloseRequested", state->number, n));
  } else if (what == "process-failed") {
    process_failed(state, command);
  } else if (what == "context-menu-requested") {
    context_menu_requested(state, command);
  } else if (what == "accelerator-key-pressed") {
    accelerator_key_pressed(state, command);
  } else if (what == "user-zoom") {
    // The report comes from the controller's zoom_changed(); a zoom equal to the present one
    // therefore gives none.
    if (state->controller != nullptr) state->controller->zoom_by_user(command.number("zoom"));
  } else if (what == "script-result") {
    // Built from scratch, so members the command omits return to their defaults. The plan then
    // applies to later scripts of this view until the next one replaces it.
    ScriptPlan plan;
    plan.result = command.text("result", "null");
    plan.exception = command["exception"];
    plan.async = hresult_of(command["hresult"], S_OK);
    plan.sync = hresult_of(command["sync_hresult"], S_OK);
    plan.hold = command.boolean("hold");
    state->plan = plan;
    report(Json::object({{"event", "ScriptPlanSet"}, {"view", state->number}}));
  } else {
    report(Json::object({{"error", "unknown command"}, {"command", command}}));
  }
}

// --- put_NewWindow, which needs the web views ---

HRESULT STDMETHODCALLTYPE NewWindowArgs::put_NewWindow(ICoreWebView2* window) {
  // Number 0 covers both null and a web view that is not ours; the test of `window` below tells
  // them apart.
  const int given = view_of(window);
  const std::shared_ptr<ViewState> opened = view_state(given);
  Json extra = Json::object({{"new_view", given != 0 ? Json(given) : Json()}});
  HRESULT result = S_OK;
  if (new_window_) {
    // Once set, the new window cannot be changed.
    result = closed_error();
  } else if (window != nullptr && (!opened || opened->navigated)) {
    // It must be one of this environment's web views, and one that has not navigated.
    extra.set("refused", opened ? "navigated before" : "not a web view of this environment");
    result = E_INVALIDARG;
  }
  // Reported after the decision but before anything changes, so a refusal is recorded with its
  // reason.
  call("ICoreWebView2NewWindowRequestedEventArgs::put_NewWindow", view_, extra);
  if (FAILED(result)) return result;
  // A null window is accepted and leaves the request without one.
  new_window_ = Ref<ICoreWebView2>::retain(window);
  if (opened) {
    // The web contents are replaced by the opener's new window: filters added before do not
    // carry over, as the reference says they must be added after.
    extra = Json::object({{"filters_dropped", static_cast<int>(opened->filters.size())}});
    opened->filters.clear();
    opened->opened_as_new_window = true;
    // Marks the view as used, so that a second request cannot be given the same one.
    opened->navigated = true;
    report(Json::object({{"event", "NewWindowSet"},
                         {"view", given},
                         {"filters_dropped", extra["filters_dropped"]}}));
  }
  return S_OK;
}

// --- the loader's entry point ---

namespace {

// Reads one text option through a pointer to its getter. The string belongs to the caller, so it
// is converted and then freed. A failing getter shows as "(failed)", which the test can tell from
// an empty option.
Json option_text(ICoreWebView2EnvironmentOptions* options,
                 HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*get)(LPWSTR*)) {
  LPWSTR value = nullptr;
  if (FAILED((options->*get)(&value))) return Json("(failed)");
  const std::string text = utf8(value);
  CoTaskMemFree(value);
  return text;
}

// Asks an object for another interface. QueryInterface has already added a reference to what it
// returns, so it is adopted and not retained. The result is empty for a null object or an
// interface it lacks.
template <typename T>
Ref<T> query(IUnknown* object, REFIID iid) {
  T* out = nullptr;
  if (object == nullptr || FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&out)))) {
    return {};
  }
  return Ref<T>::adopt(out);
}

// Reads the program's options object as the real loader would, through its interfaces, and turns
// it into JSON. Null options give JSON null, which differs from an object with default values.
Json describe_options(ICoreWebView2EnvironmentOptions* options) {
  if (options == nullptr) return Json();
  Json out = Json::object();
  out.set("browser_arguments",
          option_text(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments));
  out.set("language", option_text(options, &ICoreWebView2EnvironmentOptions::get_Language));
  out.set(
      "target_version",
      option_text(options, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion));
  BOOL sso = FALSE;
  // A getter that fails leaves its key out, so an absent key means "could not be read" and not
  // false.
  if (SUCCEEDED(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&sso))) {
    out.set("single_sign_on", sso != FALSE);
  }
  Json interfaces = Json::array();
  const std::pair<const char*, const IID*> versions[] = {
      {"ICoreWebView2EnvironmentOptions2", &IID_ICoreWebView2EnvironmentOptions2},
      {"ICoreWebView2EnvironmentOptions3", &IID_ICoreWebView2EnvironmentOptions3},
      {"ICoreWebView2EnvironmentOptions4", &IID_ICoreWebView2EnvironmentOptions4},
      {"ICoreWebView2EnvironmentOptions5", &IID_ICoreWebView2EnvironmentOptions5},
      {"ICoreWebView2EnvironmentOptions6", &IID_ICoreWebView2EnvironmentOptions6},
      {"ICoreWebView2EnvironmentOptions7", &IID_ICoreWebView2EnvironmentOptions7},
      {"ICoreWebView2EnvironmentOptions8", &IID_ICoreWebView2EnvironmentOptions8}};
  for (const auto& [name, iid] : versions) {
    // The reference that query() returns is a temporary and is released right after the test.
    if (query<IUnknown>(options, *iid)) interfaces.push(name);
  }
  out.set("interfaces", interfaces);
  if (const auto two =
          query<ICoreWebView2EnvironmentOptions2>(options, IID_ICoreWebView2EnvironmentOptions2)) {
    BOOL exclusive = FALSE;
    if (SUCCEEDED(two->get_ExclusiveUserDataFolderAccess(&exclusive))) {
      out.set("exclusive_user_data_folder_access", exclusive != FALSE);
    }
  }
  // Reported even when empty, so the test finds an array whether or not the program offers the
  // interface for custom schemes.
  Json schemes = Json::array();
  if (const auto four =
          query<ICoreWebView2EnvironmentOptions4>(options, IID_ICoreWebView2EnvironmentOptions4)) {
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
    // On success the caller owns both the array and a reference to each registration in it: every
    // element is released after use, and the array is freed at the end.
    if (SUCCEEDED(four->GetCustomSchemeRegistrations(&count, &registrations))) {
      for (UINT32 i = 0; i < count; ++i) {
        ICoreWebView2CustomSchemeRegistration* scheme = registrations[i];
        Json entry = Json::object();
        LPWSTR name = nullptr;
        if (SUCCEEDED(scheme->get_SchemeName(&name))) entry.set("name", utf8(name));
        // Also correct after a failed getter: the pointer is still null, and CoTaskMemFree ignores
        // null.
        CoTaskMemFree(name);
        BOOL flag = FALSE;
        if (SUCCEEDED(scheme->get_TreatAsSecure(&flag)))
          entry.set("treat_as_secure", flag != FALSE);
        if (SUCCEEDED(scheme->get_HasAuthorityComponent(&flag))) {
          entry.set("has_authority_component", flag != FALSE);
        }
        UINT32 origin_count = 0;
        LPWSTR* origins = nullptr;
        Json allowed = Json::array();
        // The origins are doubly owned as well: first each string is freed, then the array that
        // held them.
        if (SUCCEEDED(scheme->GetAllowedOrigins(&origin_count, &origins))) {
          for (UINT32 j = 0; j < origin_count; ++j) {
            allowed.push(utf8(origins[j]));
            CoTaskMemFree(origins[j]);
          }
          CoTaskMemFree(origins);
        }
        entry.set("allowed_origins", allowed);
        schemes.push(entry);
        scheme->Release();
      }
      CoTaskMemFree(registrations);
    }
  }
  out.set("schemes", schemes);
  return out;
}

}  // namespace

}  // namespace standin

// The program's way in, called where the real loader's function would be. It reports the
// arguments, then delivers the environment from the message loop. S_OK here only means that the
// handler will be called, and the program has to pump messages for that.
STDAPI CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  using namespace standin;
  // Has to come first, since report() and post() depend on it. The thread of the first call
  // becomes the one on which handlers are called.
  start_channel();
  // Looked up before the environment exists, so the report shows whether the program had created
  // the folder beforehand.
  const DWORD attributes =
      user_data_folder != nullptr ? GetFileAttributesW(user_data_folder) : INVALID_FILE_ATTRIBUTES;
  report(Json::object(
      {{"call", "CreateCoreWebView2EnvironmentWithOptions"},
       {"browser_folder", browser_folder != nullptr ? Json(utf8(browser_folder)) : Json()},
       {"user_data_folder", user_data_folder != nullptr ? Json(utf8(user_data_folder)) : Json()},
       {"user_data_folder_exists",
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)},
       {"options", describe_options(options)}}));
  // Checked after the report, so even a call without a handler is visible to the test.
  if (handler == nullptr) return E_POINTER;
  // Copied because the caller's string need not outlive this call; the environment's
  // UserDataFolder reads it later.
  engine().user_data_folder = user_data_folder != nullptr ? user_data_folder : L"";
  const auto done =
      Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler);
  post([done] {
    // The local reference ends with this task, so the environment lives on only if the handler
    // keeps a reference of its own.
    const Ref<Environment> environment = make<Environment>();
    done->Invoke(S_OK, environment.get());
    report(Json::object({{"event", "EnvironmentCreated"}}));
  });
  return S_OK;
}

STDAPI CreateCoreWebView2Environment(
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The short form means no fixed browser folder, the default data folder and no options, each
  // passed as null.
  return CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, handler);
}

STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  // This function does not start the channel. Called before an environment is asked for, its
  // report goes to stderr and not to the test.
  standin::report(
      standin::Json::object({{"call", "GetAvailableCoreWebView2BrowserVersionString"}}));
  if (version == nullptr) return E_POINTER;
  *version = standin::engine_string(std::wstring(L"143.0.3650.0 stand-in"));
  return S_OK;
}

// For DLL_PROCESS_DETACH the last argument is non-null when the process is ending and null when
// the library is unloaded with FreeLibrary, so an unload gives no report.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID terminating) {
  // At the process's end, whatever the program never released.
  if (reason == DLL_PROCESS_DETACH && terminating != nullptr) {
    standin::report(
        standin::Json::object({{"event", "ProcessExit"}, {"alive", standin::census()}}));
  }
  return TRUE;
}
