// What the main web view does with a navigation, a new-window request or a finished page load:
// pure decisions over parsed URLs, carried out by the platform's web-view hooks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"
#include "platform/document_rules.h"

namespace qv {

// Equal schemes, equal hosts (a must have one) and equal effective ports, the effective port being
// the explicit one or else the scheme's default (none for schemes without one).
bool is_same_origin(const Url& a, const Url& b);

// A page of the shell's own built-in content, as the navigation policy sees it: the local content
// scheme or "asset" on any of the hosts by which an engine may report it. Broader than the
// permission table's local content origin, which admits the local scheme and host alone.
bool is_local_content(const Url& url);

enum class NavigationDecision {
  Allow,                    // the top-level document navigates inside the window
  OpenExternallyAndCancel,  // hand url.href() to the system handler, then cancel
  Cancel,
};

// For navigations of the top-level document only; sub-frames are never asked. Inside stay: the
// blank page; the built-in pages; the portal; the sign-in provider and the video services over
// https; blob: documents that the portal or a built-in page made. Other web, mail and telephone
// URLs go to the system handler; everything else (data: documents too) is refused.
NavigationDecision decide_navigation(const Url& url, const Url& portal);

// What decide_navigation allows, as rules the web view enforces before a request leaves; the
// built-in pages are kept out of frames besides. A URL these rules admit is one decide_navigation
// allows, and the other way round.
platform::DocumentRules main_window_document_rules(const Url& portal);

struct NewWindowDecision {
  enum class Kind {
    AllowPopup,             // the web view's own pop-up window opens the URL
    NavigateMainWindow,     // pass `href` to navigate_main_window, then deny
    OpenExternallyAndDeny,  // hand url.href() to the system handler, then deny
    Deny,
  };
  Kind kind = Kind::Deny;
  std::string href;  // root-relative path, query and fragment; only for NavigateMainWindow

  bool operator==(const NewWindowDecision&) const = default;
};

// `initiator` is the document that asked for the window as the engine reports it (its URL, or
// its origin alone), absent when the engine does not say. Only a portal document may move the
// main window: the move runs as the portal's own navigation, with all its cookies, so a portal
// URL asked for by anything else (a third party's frame inside a portal page, a document that
// sends no referrer) opens nothing.
NewWindowDecision decide_new_window(const Url& url, const std::optional<Url>& initiator,
                                    const Url& portal);

enum class LoadEvent { Started, Finished };

// Whether the page-load hook puts the shell's own title back on the window.
bool should_restore_title_after_load(const Url& url, const Url& portal, LoadEvent event);

// Writes the diagnostic line for a system handler that failed to open a URL.
void log_external_open_failure(std::string_view error);

}  // namespace qv
