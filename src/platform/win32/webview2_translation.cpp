#include "platform/win32/webview2_translation.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/web_constants.h"
#include "platform/win32/system_shell.h"

namespace qv::platform::win32 {
namespace {

std::wstring ascii_wide(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

}  // namespace

std::vector<SchemeRegistration> scheme_registrations() {
  return {{ascii_wide(kLocalScheme), true, {L"*"}, true}};
}

std::vector<std::wstring> web_resource_filters() { return {ascii_wide(kLocalScheme) + L":*"}; }

std::string top_level_only(std::string_view script) {
  std::string guarded = "if (window === window.top) {\n";
  guarded += script;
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
  return !rules || admits_frame_document(*rules, parsed->href());
}

std::string hresult_text(HRESULT code) {
  const auto bits = static_cast<std::uint32_t>(code);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(bits));
  return system_error_text(bits) + " (" + hex + ")";
}

}  // namespace qv::platform::win32
