// Root-relative portal links: the check that admits only a path on the portal itself, and the
// operation that brings the main window forward and moves its page to such a path.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url.h"
#include "platform/window_directory.h"

namespace qv {

// The path, query and fragment of `text` in the URL parser's normal form, or nothing unless
// `text` is a root-relative path free of backslashes and control characters whose normal form
// is still root-relative. Ill-formed UTF-8 is refused rather than repaired, so what the page
// receives is what the caller checked.
std::optional<std::string> normalize_portal_href(std::string_view text);

// The page script that moves the portal to `normalized_href` through the bridge object's
// navigate, or by assigning the location when the bridge is missing or throws.
std::string navigation_script(std::string_view normalized_href);

// Checks `href` again, then brings the main window forward and moves it to that path of the
// portal: through the portal page's own navigation when the window shows the portal, otherwise
// (a sign-in or video page, the loader, a blank page) by loading the portal at the path, so that
// no other page's script learns the path or gets to stop the move. Callable from any thread;
// every window request runs on the main thread, in order. `windows` must outlive the queued work
// (it is the application).
void navigate_main_window(std::string_view href, const Url& portal,
                          platform::WindowDirectory& windows);

}  // namespace qv
