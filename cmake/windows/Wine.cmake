# Running the Windows build's programs under Wine (Debian's wine64): the cross-compiling emulator
# for ctest and the fixture that starts and stops the Wine server around the tests.
find_program(QV_WINE NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(QV_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(NOT QV_WINE OR NOT QV_WINESERVER)
  message(STATUS "wine64 not found: the Windows programs' tests are left out "
                 "(scripts/install-deps.sh --windows installs it)")
  return()
endif()

set(QV_WINE_DIR "${PROJECT_BINARY_DIR}/wine")
configure_file("${CMAKE_CURRENT_LIST_DIR}/wine.sh.in" "${QV_WINE_DIR}/wine.sh" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${QV_WINE_DIR}/wine.sh;run")
set(QV_WINE_TESTS ON)
