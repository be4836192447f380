# Windows resources for the build's programs, compiled by windres.
#
# qv_windows_resources(<target> [ICON <.ico file>]) gives <target> the application manifest
# (Common Controls 6, per-monitor v2 DPI awareness, UTF-8 as the process code page) and, with
# ICON, that icon as resource 32512, the number Windows' own default application icon has, which
# the program loads as its window's icon.
enable_language(RC)

# Windows 10 and later; the W functions; no min and max macros over std::min and std::max.
add_compile_definitions(WINVER=0x0A00 _WIN32_WINNT=0x0A00 UNICODE _UNICODE NOMINMAX)

set(QV_MANIFEST_VERSION "${PROJECT_VERSION}.0")
set(QV_APP_MANIFEST "${PROJECT_BINARY_DIR}/windows/app.manifest")
configure_file("${CMAKE_CURRENT_LIST_DIR}/app.manifest.in" "${QV_APP_MANIFEST}" @ONLY)

function(qv_windows_resources target)
  cmake_parse_arguments(R "" "ICON" "" ${ARGN})
  # 1 and 24: CREATEPROCESS_MANIFEST_RESOURCE_ID and RT_MANIFEST, the process's own manifest.
  set(text "1 24 \"${QV_APP_MANIFEST}\"\n")
  if(R_ICON)
    string(APPEND text "32512 ICON \"${R_ICON}\"\n")
  endif()
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc")
  file(CONFIGURE OUTPUT "${rc}" CONTENT "${text}")
  target_sources(${target} PRIVATE "${rc}")
  set_property(SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS "${QV_APP_MANIFEST}" ${R_ICON})
endfunction()
