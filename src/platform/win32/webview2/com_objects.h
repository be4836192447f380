// COM objects of our own that the WebView2 engine calls back: completion and event handlers made
// from a function, and the environment options with their custom scheme registrations. mingw-w64
// has no WRL, which the SDK's own helpers are written with.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <tuple>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/webview2_translation.h"

namespace qv::platform::win32::webview2 {

// A new reference to `pointer` (which the caller lent, not gave).
template <typename T>
ComPtr<T> retained(T* pointer) {
  ComPtr<T> result;
  if (pointer != nullptr) {
    pointer->AddRef();
    *result.put() = pointer;
  }
  return result;
}

// `source` seen through another of its interfaces, or null when it has none such.
template <typename T>
ComPtr<T> query(IUnknown* source, const IID& iid) {
  ComPtr<T> result;
  if (source == nullptr ||
      FAILED(source->QueryInterface(iid, reinterpret_cast<void**>(result.put())))) {
    result.reset();
  }
  return result;
}

// COM interfaces have no virtual destructor: their objects delete themselves in Release, through
// the most derived type, and nothing deletes one through an interface pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Reference counting and QueryInterface for a class implementing interfaces of ours, each known
// by its IID (IUnknown answers with the first).
template <typename... Interfaces>
class ComObject : public Interfaces... {
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

 public:
  explicit ComObject(const std::array<IID, sizeof...(Interfaces)>& iids) : iids_(iids) {}
  virtual ~ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *object = static_cast<First*>(this);
    } else {
      std::size_t index = 0;
      (void)((IsEqualIID(iid, iids_[index++]) ? (*object = static_cast<Interfaces*>(this), true)
                                              : false) ||
             ...);
    }
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

 private:
  const std::array<IID, sizeof...(Interfaces)> iids_;
  std::atomic<ULONG> references_{1};
};

// A handler whose Invoke calls `function`; the engine keeps it as long as it needs it.
template <typename Interface, typename... Arguments>
class Handler final : public ComObject<Interface> {
 public:
  using Function = std::function<HRESULT(Arguments...)>;
  Handler(const IID& iid, Function function)
      : ComObject<Interface>({iid}), function_(std::move(function)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
    return function_(arguments...);
  }

 private:
  Function function_;
};

#pragma GCC diagnostic pop

// A new handler, owned by the returned pointer.
template <typename Interface, typename... Arguments>
ComPtr<Interface> make_handler(const IID& iid,
                               typename Handler<Interface, Arguments...>::Function function) {
  ComPtr<Interface> result;
  *result.put() = new Handler<Interface, Arguments...>(iid, std::move(function));
  return result;
}

// A copy of `text` that the engine frees with CoTaskMemFree.
LPWSTR engine_string(std::wstring_view text);

// A text the engine handed out, taken over and freed.
std::wstring take_engine_string(LPWSTR text);

ComPtr<ICoreWebView2CustomSchemeRegistration> make_scheme_registration(
    const SchemeRegistration& registration);

// The environment's options: the browser arguments, the SDK's target browser version, and the
// custom schemes.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(
    std::wstring browser_arguments, std::wstring target_version,
    const std::vector<SchemeRegistration>& schemes);

}  // namespace qv::platform::win32::webview2
