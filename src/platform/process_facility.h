// The process facility: brings its page commands (end or restart the process); the shell makes no
// native use of it.
#pragma once

namespace qv::platform {

class ProcessFacility final {};

}  // namespace qv::platform
