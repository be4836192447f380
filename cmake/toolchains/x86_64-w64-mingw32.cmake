# 64-bit Windows programs from Debian's mingw-w64 (g++-mingw-w64-x86-64-posix).
#
# The POSIX thread model: the win32 one has no std::thread, std::mutex or std::condition_variable.
# The runtime is linked in (libgcc, libstdc++, winpthread), so a program needs no DLL beyond
# Windows' own. Libraries come from QUORVANE_WINDOWS_DEPS, the prefix scripts/windows-deps.sh
# builds from Debian's source packages; nothing of the build machine's own /usr is searched.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_qv_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_qv_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_qv_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_qv_triplet}-windres)
# The compiler's name ends in "-posix", which CMake would carry over to the binutils' names.
set(CMAKE_AR ${_qv_triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_qv_triplet}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_NM ${_qv_triplet}-gcc-nm-posix CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${_qv_triplet}-objcopy CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${_qv_triplet}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP ${_qv_triplet}-strip CACHE FILEPATH "")

if(NOT QUORVANE_WINDOWS_DEPS AND DEFINED ENV{QUORVANE_WINDOWS_DEPS})
  set(QUORVANE_WINDOWS_DEPS "$ENV{QUORVANE_WINDOWS_DEPS}")
endif()
if(NOT QUORVANE_WINDOWS_DEPS)
  get_filename_component(QUORVANE_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../../build/windows-deps/prefix"
                         ABSOLUTE)
endif()
set(QUORVANE_WINDOWS_DEPS "${QUORVANE_WINDOWS_DEPS}" CACHE PATH
    "Prefix of the Windows libraries built by scripts/windows-deps.sh")
# Checks CMake compiles on the way (try_compile) see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVANE_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${_qv_triplet} "${QUORVANE_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)  # build tools (brotli, minisign) are the host's
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the prefix's .pc files and no others.
set(ENV{PKG_CONFIG_LIBDIR} "${QUORVANE_WINDOWS_DEPS}/lib/pkgconfig:${QUORVANE_WINDOWS_DEPS}/share/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
unset(ENV{PKG_CONFIG_SYSROOT_DIR})

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
