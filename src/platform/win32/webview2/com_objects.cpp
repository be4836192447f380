/*
 * Builds the COM objects that describe how the WebView2 environment is to be set up, and converts
 * text between our strings and the task memory that COM callers free. make_environment_options
 * makes one options object and fills it with a registration object for each custom scheme; the
 * engine later reads both through their getters. Objects start with one reference, which the
 * returned ComPtr takes over, and delete themselves in Release. What a getter hands out is a fresh
 * CoTaskMemAlloc copy or an added reference, so the caller owns it and the object's own state
 * stays untouched.
 */
#include "platform/win32/webview2/com_objects.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace qv::platform::win32::webview2 {
namespace {

// One custom scheme as the engine sees it, answering from its own copy of the SchemeRegistration,
// so the description it was made from may go away first. The setters change that copy alone.
class SchemeRegistrationObject final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  explicit SchemeRegistrationObject(SchemeRegistration registration)
      : ComObject({IID_ICoreWebView2CustomSchemeRegistration}),
        registration_(std::move(registration)) {}

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = engine_string(registration_.name);
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
    if (secure == nullptr) return E_POINTER;
    *secure = registration_.treat_as_secure ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL secure) override {
    registration_.treat_as_secure = secure != FALSE;
    return S_OK;
  }
  // The caller receives an array and strings that are separate allocations, and frees each string
  // and then the array. An empty list is a success with count 0 and a null array.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (count == nullptr || origins == nullptr) return E_POINTER;
    const std::vector<std::wstring>& allowed = registration_.allowed_origins;
    *count = 0;
    *origins = nullptr;
    if (allowed.empty()) return S_OK;
    auto* array = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR) * allowed.size()));
    if (array == nullptr) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < allowed.size(); ++i) {
      array[i] = engine_string(allowed[i]);
      // A half-filled array never leaves this method: if the third string fails (i = 2), strings 0
      // and 1 and then the array are freed, while the outputs still hold the 0 and null set above.
      if (array[i] == nullptr) {
        for (std::size_t j = 0; j < i; ++j) CoTaskMemFree(array[j]);
        CoTaskMemFree(array);
        return E_OUTOFMEMORY;
      }
    }
    *count = static_cast<UINT32>(allowed.size());
    *origins = array;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    if (count != 0 && origins == nullptr) return E_POINTER;
    // Copies the texts into strings of our own, replacing the former list, so the caller keeps its
    // array. With count 0 the range is empty and the list is cleared, even for a null pointer.
    registration_.allowed_origins.assign(origins, origins + count);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has) override {
    if (has == nullptr) return E_POINTER;
    *has = registration_.has_authority_component ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL has) override {
    registration_.has_authority_component = has != FALSE;
    return S_OK;
  }

 private:
  SchemeRegistration registration_;
};

// Deleted only by its own Release (see ComObject).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// Two interfaces on one object: the engine asks for the fourth through QueryInterface.
class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
 public:
  EnvironmentOptions(std::wstring arguments, std::wstring target_version)
      : ComObject({IID_ICoreWebView2EnvironmentOptions, IID_ICoreWebView2EnvironmentOptions4}),
        arguments_(std::move(arguments)),
        target_version_(std::move(target_version)) {}
  // Gives back the one reference held on each registration; those that nobody else holds delete
  // themselves here.
  ~EnvironmentOptions() override {
    for (ICoreWebView2CustomSchemeRegistration* scheme : schemes_) scheme->Release();
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return hand_out(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    // A null text clears the arguments, since a std::wstring cannot be built from a null pointer.
    arguments_ = value != nullptr ? value : L"";
    return S_OK;
  }
  // Unset, the language is no text at all, which the engine reads as "the system's"; an empty
  // one would be a language of that name.
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    if (value == nullptr) return E_POINTER;
    if (!language_) {
      *value = nullptr;
      return S_OK;
    }
    return hand_out(*language_, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    // Null returns the language to unset, while an empty text is stored as a value; get_Language
    // keeps the two apart.
    language_ = value != nullptr ? std::optional<std::wstring>(value) : std::nullopt;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return hand_out(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_version_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }

  // Hands out a new array of the same registration objects, not copies of them. The caller
  // releases each entry and frees the array.
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (count == nullptr || registrations == nullptr) return E_POINTER;
    *count = 0;
    *registrations = nullptr;
    if (schemes_.empty()) return S_OK;
    auto* array = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*) * schemes_.size()));
    if (array == nullptr) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < schemes_.size(); ++i) {
      array[i] = schemes_[i];
      // The caller's own reference: without it, the caller's Release would use up the one schemes_
      // relies on.
      array[i]->AddRef();
    }
    *count = static_cast<UINT32>(schemes_.size());
    *registrations = array;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
      UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override {
    if (count != 0 && registrations == nullptr) return E_POINTER;
    // The new references are taken before the old ones are dropped. A registration in both lists
    // goes from 1 to 2 and back to 1; the other way round it would reach 0 and delete itself while
    // still needed.
    for (UINT32 i = 0; i < count; ++i) registrations[i]->AddRef();
    for (ICoreWebView2CustomSchemeRegistration* scheme : schemes_) scheme->Release();
    schemes_.assign(registrations, registrations + count);
    return S_OK;
  }

 private:
  // Shared by the text getters. An empty text still yields an allocated, terminated string, so a
  // null result here means that memory ran out.
  static HRESULT hand_out(const std::wstring& text, LPWSTR* value) {
    if (value == nullptr) return E_POINTER;
    *value = engine_string(text);
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  std::wstring arguments_;
  std::optional<std::wstring> language_;
  std::wstring target_version_;
  BOOL single_sign_on_ = FALSE;
  // Raw pointers that each own one reference, so whatever changes this list must pair its AddRef
  // and Release calls.
  std::vector<ICoreWebView2CustomSchemeRegistration*> schemes_;
};
#pragma GCC diagnostic pop

}  // namespace

// The view need not be zero-terminated, so the terminator is added here: "ab" takes room for 3
// characters. Returns null when the allocation fails, which callers must check.
LPWSTR engine_string(std::wstring_view text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return nullptr;
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = L'\0';
  return copy;
}

std::wstring take_engine_string(LPWSTR text) {
  if (text == nullptr) return {};
  // Copied up to the terminator before the engine's memory is freed; the pointer passed in must
  // not be used afterwards.
  std::wstring copy(text);
  CoTaskMemFree(text);
  return copy;
}

ComPtr<ICoreWebView2CustomSchemeRegistration> make_scheme_registration(
    const SchemeRegistration& registration) {
  ComPtr<ICoreWebView2CustomSchemeRegistration> result;
  *result.put() = new SchemeRegistrationObject(registration);
  return result;
}

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(
    std::wstring browser_arguments, std::wstring target_version,
    const std::vector<SchemeRegistration>& schemes) {
  // Kept as the concrete type because SetCustomSchemeRegistrations belongs to the fourth options
  // interface, which the returned pointer type does not offer. `result` owns the object from the
  // put() below.
  auto* options = new EnvironmentOptions(std::move(browser_arguments), std::move(target_version));
  ComPtr<ICoreWebView2EnvironmentOptions> result;
  *result.put() = options;
  // Holds the registrations alive until the options have added their own references; `raw` merely
  // borrows the pointers. When this vector goes, each registration is left with the reference the
  // options hold.
  std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> registrations;
  std::vector<ICoreWebView2CustomSchemeRegistration*> raw;
  for (const SchemeRegistration& scheme : schemes) {
    registrations.push_back(make_scheme_registration(scheme));
    raw.push_back(registrations.back().get());
  }
  options->SetCustomSchemeRegistrations(static_cast<UINT32>(raw.size()), raw.data());
  return result;
}

}  // namespace qv::platform::win32::webview2
