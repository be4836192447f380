// Our own COM objects that the WebView2 engine reads: the environment options and the custom
// scheme registrations, read back through the SDK's interfaces as the engine reads them.
#include <gtest/gtest.h>

#include <windows.h>

#include <WebView2.h>

#include <string>
#include <vector>

#include "platform/win32/webview2/com_objects.h"

namespace qv::platform::win32::webview2 {
namespace {

// Reads the binding's COM objects back as a client would, through interface pointers, HRESULTs and
// out parameters. The first test walks from the environment options to the scheme registrations
// they hand out, the second checks interface lookup and reference counts, and the last invokes a
// handler made from a lambda. Texts handed out go through take(), and a pointer is not read again
// after that.
std::wstring take(LPWSTR text) {
  return take_engine_string(text);
}

TEST(WebView2Options, TheEngineReadsTheArgumentsVersionAndSchemes) {
  // The two rows are opposites, so a flag stuck at one value or an origin list mixed up between
  // registrations fails on one of them.
  const std::vector<SchemeRegistration> schemes = {
      {L"first", true, {L"*", L"https://a.example"}, true},
      {L"second", false, {}, false},
  };
  ComPtr<ICoreWebView2EnvironmentOptions> options =
      make_environment_options(std::wstring(kBrowserArguments), L"156.0.1.2", schemes);
  LPWSTR text = nullptr;
  ASSERT_EQ(options->get_AdditionalBrowserArguments(&text), S_OK);
  EXPECT_EQ(take(text), kBrowserArguments);
  ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&text), S_OK);
  EXPECT_EQ(take(text), L"156.0.1.2");
  // Starts as TRUE so that the check passes only if the getter really writes FALSE.
  BOOL sso = TRUE;
  ASSERT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&sso), S_OK);
  EXPECT_FALSE(sso);
  // No language set: none at all, so that the engine takes the system's, not one named "".
  text = reinterpret_cast<LPWSTR>(1);
  // The pointer starts as a non-null dummy, so finding null afterwards proves the getter wrote it.
  ASSERT_EQ(options->get_Language(&text), S_OK);
  EXPECT_EQ(text, nullptr);
  ASSERT_EQ(options->put_Language(L"ru-RU"), S_OK);
  ASSERT_EQ(options->get_Language(&text), S_OK);
  EXPECT_EQ(take(text), L"ru-RU");

  ComPtr<ICoreWebView2EnvironmentOptions4> with_schemes =
      query<ICoreWebView2EnvironmentOptions4>(options.get(), IID_ICoreWebView2EnvironmentOptions4);
  ASSERT_TRUE(with_schemes);
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
  ASSERT_EQ(with_schemes->GetCustomSchemeRegistrations(&count, &registrations), S_OK);
  // Must stop the test on a mismatch: the loop below indexes `schemes` by the returned count.
  ASSERT_EQ(count, schemes.size());
  for (UINT32 i = 0; i < count; ++i) {
    ICoreWebView2CustomSchemeRegistration* registration = registrations[i];
    ASSERT_EQ(registration->get_SchemeName(&text), S_OK);
    EXPECT_EQ(take(text), schemes[i].name);
    BOOL flag = FALSE;
    ASSERT_EQ(registration->get_TreatAsSecure(&flag), S_OK);
    // BOOL is an int in which any nonzero value means true, so it is reduced to a bool before
    // comparing.
    EXPECT_EQ(flag != FALSE, schemes[i].treat_as_secure) << i;
    ASSERT_EQ(registration->get_HasAuthorityComponent(&flag), S_OK);
    EXPECT_EQ(flag != FALSE, schemes[i].has_authority_component) << i;
    UINT32 origin_count = 0;
    LPWSTR* origins = nullptr;
    ASSERT_EQ(registration->GetAllowedOrigins(&origin_count, &origins), S_OK);
    std::vector<std::wstring> read;
    for (UINT32 j = 0; j < origin_count; ++j) read.push_back(take(origins[j]));
    // The texts were taken one by one above; the array holding them is a separate allocation.
    // CoTaskMemFree accepts null, so a scheme with no origins needs no special case.
    CoTaskMemFree(origins);
    EXPECT_EQ(read, schemes[i].allowed_origins) << i;
    // Each array element carries a reference for the caller, given back here before the array
    // itself is freed.
    registration->Release();
  }
  CoTaskMemFree(registrations);
}

TEST(WebView2Options, InterfacesAreFoundAndCounted) {
  ComPtr<ICoreWebView2EnvironmentOptions> options = make_environment_options(L"", L"", {});
  struct Case {
    const IID* iid;
    bool found;
  };
  const std::vector<Case> cases = {
      {&IID_IUnknown, true},
      {&IID_ICoreWebView2EnvironmentOptions, true},
      {&IID_ICoreWebView2EnvironmentOptions4, true},
      {&IID_ICoreWebView2EnvironmentOptions2, false},
      {&IID_ICoreWebView2CustomSchemeRegistration, false},
  };
  for (const Case& c : cases) {
    // Starts non-null to show that a refused query clears the out pointer, as COM requires.
    void* object = reinterpret_cast<void*>(1);
    const HRESULT result = options->QueryInterface(*c.iid, &object);
    EXPECT_EQ(result == S_OK, c.found);
    if (c.found) {
      ASSERT_NE(object, nullptr);
      // A successful query added a reference. Left unreleased, it would raise the count checked at
      // the end.
      static_cast<IUnknown*>(object)->Release();
    } else {
      EXPECT_EQ(object, nullptr);
    }
  }
  // One reference left: the test's own.
  options->AddRef();
  // Release returns the count that remains: AddRef makes 2, this makes 1. A reference leaked by
  // one of the queries above would give a larger number.
  EXPECT_EQ(options->Release(), 1u);
}

TEST(WebView2Handlers, InvokeCallsTheFunctionAndReleaseEndsIt) {
  int calls = 0;
  HRESULT seen = S_OK;
  {
    // The lambda holds references to `calls` and `seen`, so the handler lives in an inner block
    // and its pointer is gone before they are checked.
    ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> handler =
        make_handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
            IID_ICoreWebView2ExecuteScriptCompletedHandler,
            [&calls, &seen](HRESULT result, LPCWSTR json) {
              ++calls;
              seen = result;
              EXPECT_STREQ(json, L"42");
              return S_OK;
            });
    // E_FAIL goes in as the engine's result while S_OK comes back from the lambda, so the two
    // cannot be confused.
    EXPECT_EQ(handler->Invoke(E_FAIL, L"42"), S_OK);
    void* other = nullptr;
    EXPECT_EQ(handler->QueryInterface(IID_ICoreWebView2NavigationStartingEventHandler, &other),
              E_NOINTERFACE);
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, E_FAIL);
}

}  // namespace
}  // namespace qv::platform::win32::webview2
