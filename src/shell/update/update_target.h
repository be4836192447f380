// What this build of the program is, as the update server names it. The program is built for
// x86-64 Linux and x86-64 Windows only.
#pragma once

#include <string_view>

namespace qv {

#if defined(_WIN32)
inline constexpr std::string_view kUpdateTarget = "windows";
#else
inline constexpr std::string_view kUpdateTarget = "linux";
#endif

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view kUpdateArch = "x86_64";
#else
inline constexpr std::string_view kUpdateArch = "unknown";
#endif

}  // namespace qv
