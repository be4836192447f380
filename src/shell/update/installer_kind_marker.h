// The installer-kind marker: 27 bytes in the program's writable data that a packaging step
// rewrites in the finished executable to say which kind of installer the copy ships in ("nsis",
// "msi", "deb", ...). The update check sends it as {{bundle_type}} and uses it to choose the
// download. The marker is a recognisable 16-byte prefix followed by an 11-byte kind field:
// lower-case ASCII letters and digits, padded with NUL bytes; all NUL when unwritten.
//
// The prefix's bytes appear in the program only once, in the marker itself (nothing else spells
// them out), so the marker can be found in the file. The program must call
// installer_kind_marker() somewhere, so that the linker keeps it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv {

inline constexpr std::size_t kInstallerKindMarkerSize = 27;
inline constexpr std::size_t kInstallerKindPrefixSize = 16;
inline constexpr std::size_t kInstallerKindFieldSize =
    kInstallerKindMarkerSize - kInstallerKindPrefixSize;  // 11

// The running copy's installer kind; "unknown" when the marker was not written (or holds
// anything but a well-formed kind). Reads the marker through a volatile access every time, so
// the compiler cannot fold it to the value it was compiled with.
std::string installer_kind_marker();

// The marker's prefix, read from the marker.
std::string installer_kind_marker_prefix();

// True for 1 to 11 lower-case ASCII letters and digits.
bool is_valid_installer_kind(std::string_view kind);

// The kind in a program file's bytes ("unknown" when unwritten). Fails unless exactly one
// well-formed marker is found.
Result<std::string> read_installer_kind_marker(std::span<const unsigned char> file_bytes);

// Rewrites the kind in a program file's bytes in place; returns the marker's offset. Fails when
// the kind is not valid, or unless exactly one well-formed marker is found; the bytes are then
// unchanged.
Result<std::size_t> write_installer_kind_marker(std::span<unsigned char> file_bytes,
                                                std::string_view kind);

}  // namespace qv
