# The Debian package of the program, made by CPack's DEB generator from the install rules below:
#   cpack --config <build>/CPackConfig.cmake -B dist        (scripts/package.sh does this)
# CPack computes Depends with dpkg-shlibdeps, writes md5sums and Installed-Size; a step between
# staging and packing (packaging/finish-staging.cmake.in) compresses the documents and writes the
# installer kind "deb" into the staged program.
#
# Desktop integration is named by the application identifier: the desktop entry
# <identifier>.desktop (the desktop-entry name the notifications give), its icon <identifier> in
# the hicolor theme, and the AppStream component <identifier>. The window's class is the
# identifier too (the GTK backend sets it from the configuration), so StartupWMClass groups it.

set(QUORVANE_MAINTAINER_ADDRESS "desktop@quorvane.ru" CACHE STRING
    "Mail address of the package's Maintainer field (the name is the product's authors)")

include(GNUInstallDirs)

set(QV_PKG_NAME quorvane-portal)
set(QV_MAINTAINER "${QUORVANE_AUTHORS} <${QUORVANE_MAINTAINER_ADDRESS}>")
set(QV_PRODUCT_NAME "${QUORVANE_PRODUCT_NAME}")
# The AppStream developer id: the identifier's first two labels (its reverse domain).
string(REGEX MATCH "^[^.]+\\.[^.]+" QV_DEVELOPER_ID "${QUORVANE_IDENTIFIER}")

# The release date is that of the commit built, so the same source gives the same package.
execute_process(COMMAND git log -1 --format=%cs
                WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                OUTPUT_VARIABLE QV_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _qv_git ERROR_QUIET)
execute_process(COMMAND git log -1 --format=%cD
                WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                OUTPUT_VARIABLE QV_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
if(NOT _qv_git EQUAL 0 OR QV_RELEASE_DATE STREQUAL "")
  string(TIMESTAMP QV_RELEASE_DATE "%Y-%m-%d" UTC)
  string(TIMESTAMP QV_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
string(SUBSTRING "${QV_RELEASE_DATE}" 0 4 QV_COPYRIGHT_YEAR)

set(_qv_pkg_src "${PROJECT_SOURCE_DIR}/packaging")
set(_qv_pkg_gen "${PROJECT_BINARY_DIR}/packaging")
configure_file("${_qv_pkg_src}/app.desktop.in" "${_qv_pkg_gen}/${QUORVANE_IDENTIFIER}.desktop" @ONLY)
configure_file("${_qv_pkg_src}/metainfo.xml.in"
               "${_qv_pkg_gen}/${QUORVANE_IDENTIFIER}.metainfo.xml" @ONLY)
configure_file("${_qv_pkg_src}/copyright.in" "${_qv_pkg_gen}/copyright" @ONLY)
configure_file("${_qv_pkg_src}/changelog.in" "${_qv_pkg_gen}/changelog" @ONLY)
configure_file("${_qv_pkg_src}/quorvane-portal.1.in" "${_qv_pkg_gen}/quorvane-portal.1" @ONLY)

install(TARGETS quorvane-portal RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${_qv_pkg_gen}/${QUORVANE_IDENTIFIER}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${_qv_pkg_gen}/${QUORVANE_IDENTIFIER}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
# icons/: 32 and 128 pixels, 128 at scale 2 (256 pixels), and the drawing they are made from.
set(_qv_hicolor "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
install(FILES "${PROJECT_SOURCE_DIR}/icons/32x32.png" DESTINATION "${_qv_hicolor}/32x32/apps"
        RENAME "${QUORVANE_IDENTIFIER}.png")
install(FILES "${PROJECT_SOURCE_DIR}/icons/128x128.png" DESTINATION "${_qv_hicolor}/128x128/apps"
        RENAME "${QUORVANE_IDENTIFIER}.png")
install(FILES "${PROJECT_SOURCE_DIR}/icons/128x128@2x.png"
        DESTINATION "${_qv_hicolor}/128x128@2/apps" RENAME "${QUORVANE_IDENTIFIER}.png")
install(FILES "${PROJECT_SOURCE_DIR}/icons/icon.svg" DESTINATION "${_qv_hicolor}/scalable/apps"
        RENAME "${QUORVANE_IDENTIFIER}.svg")
install(FILES "${_qv_pkg_gen}/copyright" "${_qv_pkg_gen}/changelog"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${QV_PKG_NAME}")
install(FILES "${_qv_pkg_gen}/quorvane-portal.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# Run between staging and packing, with the staging folder in CPACK_TEMPORARY_INSTALL_DIRECTORY.
set(QV_WRITE_INSTALLER_KIND "${PROJECT_BINARY_DIR}/tools/write-installer-kind")
configure_file("${_qv_pkg_src}/finish-staging.cmake.in" "${_qv_pkg_gen}/finish-staging.cmake" @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${QV_PKG_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${QUORVANE_AUTHORS}")
set(CPACK_PACKAGE_CONTACT "${QV_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop app of the Quorvane client portal")
set(CPACK_PACKAGE_DESCRIPTION
    "Shows the Quorvane client portal in a window of its own, with desktop\n\
notifications, the unread count on the taskbar entry, links to other sites\n\
opened in the system's browser, a notice while the network is down, and\n\
signed updates offered at start. The session is kept between starts.")
set(CPACK_PRE_BUILD_SCRIPTS "${_qv_pkg_gen}/finish-staging.cmake")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${QUORVANE_PORTAL_HOST}/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Run by the browser engine rather than linked: its sandbox (bwrap) and the D-Bus filter of the
# sandboxed web processes. Read by it: the Russian and English dictionaries its spell checker
# (enchant's hunspell provider) checks text fields with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy, hunspell-ru, hunspell-en-us")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
