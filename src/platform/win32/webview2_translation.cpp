/*
 * Converts between the program's own types and those the web view binding exchanges with the
 * engine. Scheme names leave as wide strings, in registrations and in matching URI filters, while
 * headers, frame URLs and failure codes come in and are reduced to an origin, a yes or no, and a
 * message.
 */
#include "platform/win32/webview2_translation.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/web_constants.h"
#include "platform/win32/system_shell.h"

namespace qv::platform::win32 {
namespace {

// Each char becomes one wchar_t with no decoding, so this fits ASCII constants only; other text
// goes through wide().
std::wstring ascii_wide(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

std::vector<SchemeRegistration> scheme_registrations() {
  std::vector<SchemeRegistration> registrations;
  for (const std::string_view scheme : {kLocalScheme, kIpcScheme}) {
    registrations.push_back({ascii_wide(scheme), true, {L"*"}, true});
  }
  return registrations;
}

std::vector<std::wstring> web_resource_filters() {
  return {ascii_wide(kLocalScheme) + L":*", ascii_wide(kIpcScheme) + L":*"};
}

std::optional<std::string> engine_origin(const HeaderList& headers) {
  std::optional<std::string> origin;
  for (const auto& [name, value] : headers) {
    if (!equal_ignoring_case(name, "Origin")) continue;
    // A second Origin cancels the first even if both values are equal.
    if (origin) return std::nullopt;
    origin = value;
  }
  return origin;
}

std::string top_level_only(std::string_view script) {
  std::string guarded = "if (window === window.top) {\n";
  guarded += script;
  // The line feed before the brace keeps a script ending in a // comment from swallowing it.
  guarded += "\n}\n";
  return guarded;
}

bool frame_may_load(const std::optional<DocumentRules>& rules, std::string_view url) {
  const std::optional<Url> parsed = Url::parse(url);
  if (!parsed) return false;
  // Without rules, a URL that parses is admitted; with them, the normalised href is judged, not
  // the raw text.
  return !rules || admits_frame_document(*rules, parsed->href());
}

std::string hresult_text(HRESULT code) {
  const auto bits = static_cast<std::uint32_t>(code);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(bits));
  return system_error_text(bits) + " (" + hex + ")";
}

}  // namespace qv::platform::win32
