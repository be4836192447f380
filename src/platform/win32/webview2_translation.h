// What the WebView2 binding hands the engine and reads back from it, as plain values: none of it
// needs the engine, so all of it is checked under Wine, where no WebView2 runtime exists.
#pragma once

#include <windows.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/url.h"
#include "platform/document_rules.h"
#include "platform/window_actions.h"

namespace qv::platform::win32 {

// The browser process's command line: the engine's own pop-up surfaces, PDF viewer chrome and
// download reputation checks off, and media allowed to start without a user gesture.
inline constexpr std::wstring_view kBrowserArguments =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    L"--autoplay-policy=no-user-gesture-required";

// One custom scheme as the environment is told about it.
struct SchemeRegistration {
  std::wstring name;
  bool treat_as_secure = false;
  // Origins whose requests (those carrying an Origin header) reach the scheme at all.
  std::vector<std::wstring> allowed_origins;
  bool has_authority_component = false;

  bool operator==(const SchemeRegistration&) const = default;
};

// The local content scheme: a secure context with a host part, from which every origin may
// load (the loader's page and its files). Calls of pages come on the engine's message channel,
// not as requests, so the IPC scheme is not registered with this engine.
std::vector<SchemeRegistration> scheme_registrations();

// The URI patterns under which the binding answers requests itself: the local content scheme's.
std::vector<std::wstring> web_resource_filters();

// A document-start script that the engine runs in every frame, made to act only in the
// top-level document. `window` and `window.top` cannot be redefined by a page.
std::string top_level_only(std::string_view script);

// `scripts` as the one document-start script the engine is given: in their order, each on its
// own, so that one that throws does not keep the next from running.
std::string document_start_script(std::span<const std::string> scripts);

// Whether a document may load inside a frame: not one of the schemes no frame may load. A URL
// that does not parse is refused.
bool frame_may_load(const std::optional<DocumentRules>& rules, std::string_view url);

// A key as the engine's AcceleratorKeyPressed reports it (a virtual-key code, which names the key's
// place on a US layout whatever layout is active), with the modifiers held.
KeyPress key_press_of(UINT virtual_key, bool ctrl, bool shift, bool alt, bool super);

// Whether the engine may act on a key the page left alone: only where its own action is the
// window's (F5, Ctrl+F, Ctrl+P, the zoom keys, Alt+Left...). Its other keys (save, caret browsing,
// find next, view source) are no part of the window and stay the page's alone.
bool engine_may_act_on_key(const KeyPress& press);

// The engine's failure as text: the system's message for the code, and the code itself.
std::string hresult_text(HRESULT code);

}  // namespace qv::platform::win32
