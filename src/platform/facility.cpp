/*
 * Ties each facility kind to its name, page scripts and command names in one compile-time table,
 * and copies the script texts out for the caller. The table's spans view the constant arrays above
 * it, which have static storage, so a returned traits reference stays valid for the whole run.
 */
#include "platform/facility.h"

#include <array>
#include <optional>

#include "platform/page_scripts.h"

namespace qv::platform {
namespace {

constexpr std::array<std::string_view, 1> kOpenerScripts{"/opener.js"};
constexpr std::array<std::string_view, 1> kNotificationScripts{"/notification.js"};
constexpr std::array<std::string_view, 1> kDialogScripts{"/dialog.js"};

constexpr std::array<std::string_view, 1> kOpenerCommands{"opener.open_url"};
constexpr std::array<std::string_view, 3> kNotificationCommands{
    "notification.notify", "notification.request_permission", "notification.permission_state"};
constexpr std::array<std::string_view, 2> kUpdateCommands{"updater.check", "updater.install"};
constexpr std::array<std::string_view, 2> kDialogCommands{"dialog.message", "dialog.confirm"};
constexpr std::array<std::string_view, 2> kProcessCommands{"process.exit", "process.restart"};

// Rows stand in the order of the enumerators, because `facility_traits` uses the kind's value as
// the index: `kMessageDialog` is 3 and finds the fourth row, "dialog". A new kind needs its row at
// the matching place.
constexpr std::array<FacilityTraits, 5> kTraits{{
    {FacilityKind::kUrlOpener, "opener", kOpenerScripts, kOpenerCommands},
    {FacilityKind::kNotification, "notification", kNotificationScripts, kNotificationCommands},
    {FacilityKind::kUpdate, "updater", {}, kUpdateCommands},
    {FacilityKind::kMessageDialog, "dialog", kDialogScripts, kDialogCommands},
    {FacilityKind::kProcess, "process", {}, kProcessCommands},
}};

}  // namespace

const FacilityTraits& facility_traits(FacilityKind kind) {
  return kTraits[static_cast<std::size_t>(kind)];
}

Result<void> append_facility_page_scripts(FacilityKind kind, std::vector<std::string>& scripts) {
  for (std::string_view key : facility_traits(kind).page_scripts) {
    const std::optional<std::string_view> script = find_page_script(key);
    // Stops at the first missing script; texts appended before it stay in `scripts`. A kind with
    // no scripts, such as `kUpdate`, skips the loop and succeeds.
    if (!script) return fail("the page script " + std::string(key) + " is missing");
    scripts.emplace_back(*script);
  }
  return {};
}

}  // namespace qv::platform
