#include "base/standard_streams.h"

namespace qv {

// A program of the GUI subsystem starts without standard streams, and the C runtime reports
// writes to them as failed rather than handing their numbers to other files.
void open_missing_standard_streams() noexcept {}

}  // namespace qv
