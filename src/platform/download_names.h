// Names for saved downloads that never replace a file: the name itself, then the same name
// numbered, as desktop file managers number copies.
#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

// `name` for 0; otherwise `name` with " (number)" before its last suffix ("report.pdf", 2 ->
// "report (2).pdf"), or at its end when it has none. The last suffix stays the last, so what
// opens the file does not change with the number.
std::string numbered_file_name(std::string_view name, unsigned number);

}  // namespace qv::platform
