// The session bus address as the engine reads it on Linux, where it gives web processes a
// filtered bus (xdg-dbus-proxy under bubblewrap). The engine's reading is short: an address that
// begins "unix:" and holds "path=" anywhere names the text from there up to the next comma as
// the socket, further keys and list entries included, and its bus filter is made with the folder
// of that socket bound in. A folder that does not exist makes bubblewrap refuse, and the engine
// then aborts the whole program at its first web process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

// The folder the engine binds for `address` (DBUS_SESSION_BUS_ADDRESS); nothing where it binds
// none (another transport, or no address), and then the engine makes no bus filter.
std::optional<std::string> bus_filter_folder(std::string_view address);

}  // namespace qv::platform
