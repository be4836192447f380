// Whether a folder's file system has room for what the engine writes at start: its compiled
// content rules, cookie and storage databases, cache indexes (about 130 KB for a new profile).
// Without room the engine fails in its own words ("Unspecified error during compile.") or not
// at all, losing the session quietly.
#pragma once

#include <string>

namespace qv::platform::gtk {

// True when the file system holding `folder` has less room left for the user than the engine
// needs to start; false when it has enough or cannot tell.
bool short_of_room(const std::string& folder);

// The start-up error that says so, naming the folder.
std::string no_room_text(const std::string& folder);

}  // namespace qv::platform::gtk
