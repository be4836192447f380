// Standard input, output and error as the program's start finds them. Some launchers start a
// program with them closed; the next file the process opens then takes their number, and
// whatever a library writes to standard error (the engine's warnings) lands in that file.
// One implementation per system (os/standard_streams_*.cpp), chosen by the build.
#pragma once

namespace qv {

// Opens the null device on each of standard input, output and error that is closed, so that
// their numbers stay theirs. Call it first in main, before anything opens a file; a stream
// that cannot be given one stays closed.
void open_missing_standard_streams() noexcept;

}  // namespace qv
