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
set(QV_WINE_GRAPHICS null)
configure_file("${CMAKE_CURRENT_LIST_DIR}/wine.sh.in" "${QV_WINE_DIR}/wine.sh" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)

# A second prefix with an X display of its own, for the tests of real windows: QV_WINE_DISPLAY_SCRIPT,
# empty where Xvfb, openbox or the X tools the tests use are missing.
find_program(QV_XVFB Xvfb NO_CMAKE_FIND_ROOT_PATH)
find_program(QV_OPENBOX openbox NO_CMAKE_FIND_ROOT_PATH)
find_program(QV_XDOTOOL xdotool NO_CMAKE_FIND_ROOT_PATH)
find_program(QV_XPROP xprop NO_CMAKE_FIND_ROOT_PATH)
set(QV_WINE_DISPLAY_SCRIPT "")
if(QV_XVFB AND QV_OPENBOX AND QV_XDOTOOL AND QV_XPROP)
  block(SCOPE_FOR VARIABLES PROPAGATE QV_WINE_DISPLAY_SCRIPT)
    set(QV_WINE_DIR "${PROJECT_BINARY_DIR}/wine-display")
    set(QV_WINE_GRAPHICS x11)
    configure_file("${CMAKE_CURRENT_LIST_DIR}/wine.sh.in" "${QV_WINE_DIR}/wine.sh" @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(QV_WINE_DISPLAY_SCRIPT "${QV_WINE_DIR}/wine.sh")
  endblock()
else()
  message(STATUS "Xvfb, openbox, xdotool or xprop not found: the Windows window tests are left out")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${QV_WINE_DIR}/wine.sh;run")
set(QV_WINE_TESTS ON)
