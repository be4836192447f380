#include "platform/win32/webview2_translation.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/web_constants.h"
#include "platform/win32/system_services.h"

namespace qv::platform::win32 {
namespace {

std::wstring ascii_wide(std::string_view ascii) {
  return {ascii.begin(), ascii.end()};
}

}  // namespace

std::vector<SchemeRegistration> scheme_registrations() {
  return {{ascii_wide(kLocalScheme), true, {L"*"}, true}};
}

std::vector<std::wstring> web_resource_filters() {
  return {ascii_wide(kLocalScheme) + L":*"};
}

std::string top_level_only(std::string_view script) {
  std::string guarded = "if (window === window.top) {\n";
  guarded += script;
  // The line feed before the brace keeps a script ending in a // comment from swallowing it.
  guarded += "\n}\n";
  return guarded;
}

std::string document_start_script(std::span<const std::string> scripts) {
  std::string joined;
  for (const std::string& script : scripts) {
    joined += "try {\n";
    joined += script;
    joined += "\n} catch (_) {}\n";
  }
  return joined;
}

bool frame_may_load(const std::optional<DocumentRules>& rules, std::string_view url) {
  const std::optional<Url> parsed = Url::parse(url);
  if (!parsed) return false;
  // Without rules, a URL that parses is admitted; with them, the normalised href is judged, not
  // the raw text.
  return !rules || admits_frame_document(*rules, parsed->href());
}

KeyPress key_press_of(UINT virtual_key, bool ctrl, bool shift, bool alt, bool super) {
  KeyPress press;
  press.ctrl = ctrl;
  press.shift = shift;
  press.alt = alt;
  press.super = super;
  switch (virtual_key) {
    case VK_F5:
      press.key = Key::kF5;
      break;
    case 'R':
      press.key = Key::kR;
      break;
    case 'P':
      press.key = Key::kP;
      break;
    case 'F':
      press.key = Key::kF;
      break;
    case VK_OEM_PLUS:  // "=" and "+" on a US layout
    case VK_ADD:
      press.key = Key::kPlus;
      break;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
      press.key = Key::kMinus;
      break;
    case '0':
    case VK_NUMPAD0:
      press.key = Key::kZero;
      break;
    case VK_LEFT:
      press.key = Key::kLeft;
      break;
    case VK_RIGHT:
      press.key = Key::kRight;
      break;
    case VK_BROWSER_BACK:
      press.key = Key::kBrowserBack;
      break;
    case VK_BROWSER_FORWARD:
      press.key = Key::kBrowserForward;
      break;
    case VK_BROWSER_REFRESH:
      press.key = Key::kBrowserRefresh;
      break;
    default:
      break;
  }
  return press;
}

bool engine_may_act_on_key(const KeyPress& press) {
  return window_action_for_key(press).has_value();
}

std::string hresult_text(HRESULT code) {
  const auto bits = static_cast<std::uint32_t>(code);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(bits));
  return system_error_text(bits) + " (" + hex + ")";
}

}  // namespace qv::platform::win32
