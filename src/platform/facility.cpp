/*
 * Maps a facility to the keys of its embedded page scripts, then looks each key up and appends the
 * text found to the caller's list.
 */
#include "platform/facility.h"

#include <optional>
#include <span>
#include <string_view>

#include "platform/page_scripts.h"

namespace qv::platform {
namespace {

// Keys of the embedded page scripts.
std::span<const std::string_view> page_script_keys(FacilityKind kind) {
  // Static storage, because the returned span only points at these arrays and is read after the
  // function has returned.
  static constexpr std::string_view kOpener[] = {"/opener.js"};
  static constexpr std::string_view kNotification[] = {"/notification.js"};
  static constexpr std::string_view kDialog[] = {"/dialog.js"};
  switch (kind) {
    case FacilityKind::kUrlOpener:
      return kOpener;
    case FacilityKind::kNotification:
      return kNotification;
    case FacilityKind::kMessageDialog:
      return kDialog;
  }
  return {};
}

}  // namespace

Result<void> append_facility_page_scripts(FacilityKind kind, std::vector<std::string>& scripts) {
  for (std::string_view key : page_script_keys(kind)) {
    const std::optional<std::string_view> script = find_page_script(key);
    // Texts that earlier calls appended stay in the list when this one fails.
    if (!script) return fail("the page script " + std::string(key) + " is missing");
    scripts.emplace_back(*script);
  }
  return {};
}

}  // namespace qv::platform
