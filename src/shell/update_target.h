// What this build of the program is, as the update server names it.
#pragma once

#include <string_view>

namespace qv {

#if defined(_WIN32)
inline constexpr std::string_view kUpdateTarget = "windows";
#elif defined(__APPLE__)
inline constexpr std::string_view kUpdateTarget = "darwin";
#else
inline constexpr std::string_view kUpdateTarget = "linux";
#endif

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view kUpdateArch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view kUpdateArch = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
inline constexpr std::string_view kUpdateArch = "i686";
#else
inline constexpr std::string_view kUpdateArch = "unknown";
#endif

}  // namespace qv
