# Debian's hardening flags for the program that goes into the Debian package: what
# `dpkg-buildflags` gives with every hardening feature on (fortified functions, the stack
# protector, read-only relocations bound at load, position-independent executables), added to
# this build's own flags, so that the package is built as Debian builds its own.
option(QUORVANE_DEB_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" OFF)
if(NOT QUORVANE_DEB_HARDENING)
  return()
endif()
find_program(QV_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

# dpkg-buildflags maps the folder it runs in to "." in the debug information.
function(qv_deb_buildflag out name)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all"
                          "${QV_DPKG_BUILDFLAGS}" --get "${name}"
                  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                  OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

qv_deb_buildflag(QV_DEB_CPPFLAGS CPPFLAGS)
qv_deb_buildflag(QV_DEB_CFLAGS CFLAGS)
qv_deb_buildflag(QV_DEB_CXXFLAGS CXXFLAGS)
qv_deb_buildflag(QV_DEB_LDFLAGS LDFLAGS)
# The build type's own optimisation level comes after these and wins; fortification needs one,
# which every build type of the package has.
string(APPEND CMAKE_C_FLAGS " ${QV_DEB_CPPFLAGS} ${QV_DEB_CFLAGS}")
string(APPEND CMAKE_CXX_FLAGS " ${QV_DEB_CPPFLAGS} ${QV_DEB_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${QV_DEB_LDFLAGS}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${QV_DEB_LDFLAGS}")
message(STATUS "Debian hardening flags: ${QV_DEB_CPPFLAGS} ${QV_DEB_CXXFLAGS} | ${QV_DEB_LDFLAGS}")
