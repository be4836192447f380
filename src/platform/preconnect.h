// The hint that has the engine connect to origins before the first page asks them for anything.
#pragma once

#include <string>
#include <vector>

namespace qv::platform {

// The value of a Link response header that asks the engine to open a connection (name look-up,
// TCP and TLS) to each of `origins`: "<origin>; rel=preconnect", comma-separated. Only what is
// exactly the serialisation of an http or https origin is taken; anything else is left out, so
// nothing given here can add to the header. Empty when none is left.
std::string preconnect_link(const std::vector<std::string>& origins);

}  // namespace qv::platform
