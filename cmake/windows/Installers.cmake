# The Windows installers of a program: an NSIS installer (makensis, per-user) and an MSI
# (wixl, per-user), each around its own copy of the program with the installer kind written into
# the copy ("nsis", "msi"), with the Start-menu shortcut (its System.AppUserModel.ID the
# identifier, as the program's process has it) and the icons of icons/.
#
#   qv_windows_installers(<target> [ALL] PROGRAM <executable file or target>
#                         OUTPUT_DIR <folder> [VERSION <x.y.z>] [LIBRARIES <file>...])
#
# makes <target> build <folder>/<executable name>-<version>-setup.exe and
# <folder>/<executable name>-<version>.msi; the program is installed as <executable name>.exe
# whatever its own file is called, with each of LIBRARIES (DLLs the program loads from its own
# folder) beside it under its own name. VERSION defaults to the project's. `windows-installers` is the
# product's pair.
#
# The installer kind is written on the build machine: the windows preset makes Windows programs
# only, so the marker tool (tools/write-installer-kind.cpp, portable C++) is compiled once more
# for the host, with the host's own compiler.
find_program(QV_MAKENSIS makensis)
find_program(QV_WIXL wixl)
find_program(QV_MSIBUILD msibuild)
find_program(QV_ICONV iconv)
find_program(QV_HOST_CXX NAMES g++ c++)
if(NOT QV_MAKENSIS OR NOT QV_WIXL OR NOT QV_MSIBUILD OR NOT QV_ICONV OR NOT QV_HOST_CXX)
  message(STATUS "makensis, wixl, msibuild, iconv or the host's C++ compiler not found: no "
                 "Windows installers (scripts/install-deps.sh --windows installs them)")
  return()
endif()
set(QV_INSTALLERS ON)

set(QV_WINDOWS_EXE_NAME "quorvane-portal.exe")
# The folder under %LOCALAPPDATA%\Programs.
set(QV_WINDOWS_INSTALL_FOLDER "Quorvane")
# In the order of the installer icon list; installed into the program's folder, under icons\.
set(QV_INSTALLER_ICONS 32x32.png 128x128.png 128x128@2x.png icon.icns icon.ico)
# The MSI's language and code page, those of the product's name: Russian, Windows-1251. The
# locale name is how libgsf (under wixl and msibuild) finds the same code page.
set(QV_MSI_LANGUAGE 1049)
set(QV_MSI_CODEPAGE 1251)
set(QV_MSI_LOCALE ru)
# The Start-menu shortcut's key in the MSI's Shortcut table, which its MsiShortcutProperty row
# names.
set(QV_MSI_SHORTCUT StartMenuShortcut)
# System.AppUserModel.ID (PKEY_AppUserModel_ID) as MsiShortcutProperty writes a property key.
set(QV_APP_USER_MODEL_ID_KEY "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3} 5")

# Authenticode: with QUORVANE_AUTHENTICODE on, each installer's copy of the program (after its
# installer kind is written, so that signing covers the marker), the NSIS uninstaller (as makensis
# writes it into the installer, by !uninstfinalize), the NSIS installer (!finalize) and the MSI
# are signed by scripts/authenticode-sign.sh, which takes the certificate from the environment at
# build time (nothing of it is kept in the build tree).
option(QUORVANE_AUTHENTICODE "Sign the Windows programs and installers (Authenticode)" OFF)
set(QV_SIGN "")
if(QUORVANE_AUTHENTICODE)
  find_program(QV_OSSLSIGNCODE osslsigncode REQUIRED)
  set(QV_SIGN "${PROJECT_BINARY_DIR}/authenticode-sign")
  file(WRITE "${QV_SIGN}" "#!/bin/sh
# Generated: signs with the product's name and address.
exec '${PROJECT_SOURCE_DIR}/scripts/authenticode-sign.sh' --name '${QUORVANE_PRODUCT_NAME}' \\
  --url 'https://${QUORVANE_PORTAL_HOST}/' \"$@\"
")
  file(CHMOD "${QV_SIGN}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

set(QV_HOST_KIND_TOOL "${PROJECT_BINARY_DIR}/host/write-installer-kind")
add_custom_command(
  OUTPUT "${QV_HOST_KIND_TOOL}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/host"
  COMMAND "${QV_HOST_CXX}" -std=c++23 -O2 "-I${PROJECT_SOURCE_DIR}/src"
          "${PROJECT_SOURCE_DIR}/tools/write-installer-kind.cpp"
          "${PROJECT_SOURCE_DIR}/src/shell/update/installer_kind_marker.cpp" -o "${QV_HOST_KIND_TOOL}"
  DEPENDS "${PROJECT_SOURCE_DIR}/tools/write-installer-kind.cpp"
          "${PROJECT_SOURCE_DIR}/src/shell/update/installer_kind_marker.cpp"
          "${PROJECT_SOURCE_DIR}/src/shell/update/installer_kind_marker.h"
          "${PROJECT_SOURCE_DIR}/src/base/result.h"
  COMMENT "Building write-installer-kind for the build machine"
  VERBATIM)
add_custom_target(qv_host_write_installer_kind DEPENDS "${QV_HOST_KIND_TOOL}")

# The upgrade code stays the same for every version of the product; the product code is one per
# version. Both are name-based UUIDs, so the same source gives the same package.
set(QV_MSI_NAMESPACE "6ba7b811-9dad-11d1-80b4-00c04fd430c8")  # the URL namespace
string(UUID QV_MSI_UPGRADE_CODE NAMESPACE "${QV_MSI_NAMESPACE}"
       NAME "msi-upgrade:${QUORVANE_IDENTIFIER}" TYPE SHA1 UPPER)

function(qv_windows_installers target)
  cmake_parse_arguments(I "ALL" "PROGRAM;OUTPUT_DIR;VERSION" "LIBRARIES" ${ARGN})
  if(NOT I_PROGRAM OR NOT I_OUTPUT_DIR)
    message(FATAL_ERROR "qv_windows_installers: PROGRAM and OUTPUT_DIR are required")
  endif()
  if(NOT I_VERSION)
    set(I_VERSION "${PROJECT_VERSION}")
  endif()
  if(TARGET "${I_PROGRAM}")
    set(program "$<TARGET_FILE:${I_PROGRAM}>")
    set(program_deps "${I_PROGRAM}")
  else()
    set(program "${I_PROGRAM}")
    set(program_deps "${I_PROGRAM}")
  endif()

  get_filename_component(exe_base "${QV_WINDOWS_EXE_NAME}" NAME_WE)
  set(out "${I_OUTPUT_DIR}")
  set(nsis_exe "${out}/${exe_base}-${I_VERSION}-setup.exe")
  set(msi "${out}/${exe_base}-${I_VERSION}.msi")
  # What the two recipes are made from, apart for each version.
  set(work "${out}/${exe_base}-${I_VERSION}")

  # The values both recipes use, for configure_file and file(CONFIGURE).
  set(QV_PRODUCT_NAME "${QUORVANE_PRODUCT_NAME}")
  set(QV_PUBLISHER "${QUORVANE_AUTHORS}")
  set(QV_IDENTIFIER "${QUORVANE_IDENTIFIER}")
  set(QV_VERSION "${I_VERSION}")
  set(QV_EXE_NAME "${QV_WINDOWS_EXE_NAME}")
  set(QV_FOLDER "${QV_WINDOWS_INSTALL_FOLDER}")
  set(QV_ICON "${PROJECT_SOURCE_DIR}/icons/icon.ico")
  set(icon_files "")
  foreach(icon IN LISTS QV_INSTALLER_ICONS)
    list(APPEND icon_files "${PROJECT_SOURCE_DIR}/icons/${icon}")
  endforeach()

  # Each kind's own copy of the program, with its kind written in, then signed.
  foreach(kind nsis msi)
    set(staged_${kind} "${work}/${kind}/${QV_WINDOWS_EXE_NAME}")
    set(sign_staged_${kind} "")
    if(QV_SIGN)
      set(sign_staged_${kind} COMMAND "${QV_SIGN}" "${staged_${kind}}")
    endif()
    add_custom_command(
      OUTPUT "${staged_${kind}}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${program}" "${staged_${kind}}"
      COMMAND "${QV_HOST_KIND_TOOL}" "${staged_${kind}}" ${kind}
      ${sign_staged_${kind}}
      DEPENDS ${program_deps} "${QV_HOST_KIND_TOOL}"
      COMMENT "Program copy for the ${kind} installer (${I_VERSION})"
      VERBATIM)
  endforeach()

  # NSIS: the values as !defines, read by packaging/windows/installer.nsi.
  set(QV_PROGRAM "${staged_nsis}")
  set(QV_OUTFILE "${nsis_exe}")
  set(nsh "!define QV_PRODUCT_NAME \"${QV_PRODUCT_NAME}\"\n")
  foreach(v QV_PUBLISHER QV_IDENTIFIER QV_VERSION QV_EXE_NAME QV_FOLDER QV_PROGRAM QV_ICON
            QV_OUTFILE)
    string(APPEND nsh "!define ${v} \"${${v}}\"\n")
  endforeach()
  string(APPEND nsh "!macro QV_ICON_FILES\n")
  foreach(icon IN LISTS icon_files)
    string(APPEND nsh "  File \"${icon}\"\n")
  endforeach()
  string(APPEND nsh "!macroend\n!macro QV_UNINSTALL_ICON_FILES\n")
  foreach(icon IN LISTS QV_INSTALLER_ICONS)
    string(APPEND nsh "  Delete \"$INSTDIR\\icons\\${icon}\"\n")
  endforeach()
  string(APPEND nsh "!macroend\n!macro QV_LIBRARY_FILES\n")
  foreach(library IN LISTS I_LIBRARIES)
    string(APPEND nsh "  File \"${library}\"\n")
  endforeach()
  string(APPEND nsh "!macroend\n!macro QV_UNINSTALL_LIBRARY_FILES\n")
  foreach(library IN LISTS I_LIBRARIES)
    get_filename_component(library_name "${library}" NAME)
    string(APPEND nsh "  Delete \"$INSTDIR\\${library_name}\"\n")
  endforeach()
  string(APPEND nsh "!macroend\n")
  if(QV_SIGN)
    string(APPEND nsh "!define QV_SIGN `\"${QV_SIGN}\"`\n")
  endif()
  set(defines "${work}/nsis/defines.nsh")
  file(CONFIGURE OUTPUT "${defines}" CONTENT "${nsh}")
  set(nsi "${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi")
  add_custom_command(
    OUTPUT "${nsis_exe}"
    COMMAND "${QV_MAKENSIS}" -V2 -INPUTCHARSET UTF8 -NOCD "-DQV_DEFINES=${defines}" "${nsi}"
    DEPENDS "${nsi}" "${defines}" "${staged_nsis}" ${icon_files} ${I_LIBRARIES}
    COMMENT "NSIS installer ${nsis_exe}"
    VERBATIM)

  # MSI. wixl takes no absolute source paths: they are relative to the .wxs file's folder.
  set(wxs_dir "${work}/msi")
  file(RELATIVE_PATH QV_PROGRAM "${wxs_dir}" "${staged_msi}")
  file(RELATIVE_PATH QV_ICON "${wxs_dir}" "${QV_ICON}")
  string(UUID QV_MSI_PRODUCT_CODE NAMESPACE "${QV_MSI_NAMESPACE}"
         NAME "msi-product:${QUORVANE_IDENTIFIER}:${I_VERSION}" TYPE SHA1 UPPER)
  set(QV_MSI_ICON_FILES "")
  set(n 0)
  foreach(icon IN LISTS QV_INSTALLER_ICONS)
    math(EXPR n "${n} + 1")
    file(RELATIVE_PATH relative "${wxs_dir}" "${PROJECT_SOURCE_DIR}/icons/${icon}")
    string(APPEND QV_MSI_ICON_FILES
           "                <File Id=\"Icon${n}\" Name=\"${icon}\" "
           "Source=\"${relative}\"/>\n")
  endforeach()
  set(QV_MSI_LIBRARY_FILES "")
  set(n 0)
  foreach(library IN LISTS I_LIBRARIES)
    math(EXPR n "${n} + 1")
    get_filename_component(library_name "${library}" NAME)
    file(RELATIVE_PATH relative "${wxs_dir}" "${library}")
    string(APPEND QV_MSI_LIBRARY_FILES
           "              <File Id=\"Library${n}\" Name=\"${library_name}\" "
           "Source=\"${relative}\"/>\n")
  endforeach()
  set(wxs_in "${PROJECT_SOURCE_DIR}/packaging/windows/installer.wxs.in")
  set(wxs "${wxs_dir}/installer.wxs")
  configure_file("${wxs_in}" "${wxs}" @ONLY)
  # The MSI's strings are in the Cyrillic code page (QV_MSI_CODEPAGE), which wixl 0.101 only half
  # does: it marks the summary information with Product/@Codepage but leaves the database's own
  # code page at 0 ("the installing machine's ANSI code page") and converts the strings with the
  # build machine's guess from WINDOWS_LANGUAGE or the locale, dropping what that page lacks (the
  # product name, the shortcut's name). Its summary strings go in as UTF-8 whatever the page says.
  # So: wixl converts with the Cyrillic page (WINDOWS_LANGUAGE), msibuild then writes the page
  # into the database (_ForceCodepage) and the summary's texts in that page (_SummaryInformation,
  # bytes as they are), and the template's language becomes the product's.
  # Signed last: msibuild rewrites the database, which would drop a signature made before.
  set(sign_msi "")
  if(QV_SIGN)
    set(sign_msi COMMAND "${QV_SIGN}" "${msi}")
  endif()
  set(codepage_idt "${wxs_dir}/codepage.idt")
  file(WRITE "${codepage_idt}" "\r\n\r\n${QV_MSI_CODEPAGE}\t_ForceCodepage\r\n")
  set(summary_utf8 "${wxs_dir}/summary.utf8.idt")
  set(summary_idt "${wxs_dir}/summary.idt")
  file(WRITE "${summary_utf8}"
       "PropertyId\tValue\r\ni2\tl255\r\n_SummaryInformation\tPropertyId\r\n"
       "3\t${QV_PRODUCT_NAME} ${QV_VERSION}\r\n"
       "6\tThis installer database contains the logic and data required to install "
       "${QV_PRODUCT_NAME}.\r\n"
       "7\tx64;${QV_MSI_LANGUAGE}\r\n")
  # The shortcut's application user model ID, by which the taskbar groups the running program
  # with it: wixl 0.101 has no ShortcutProperty element, so the MsiShortcutProperty table
  # (Windows Installer 5.0) goes in with msibuild as well.
  set(shortcut_idt "${wxs_dir}/shortcut-property.idt")
  file(WRITE "${shortcut_idt}"
       "MsiShortcutProperty\tShortcut_\tPropertyKey\tPropVariantValue\r\n"
       "s72\ts72\ts0\ts0\r\n"
       "MsiShortcutProperty\tMsiShortcutProperty\r\n"
       "${QV_MSI_SHORTCUT}AppUserModelId\t${QV_MSI_SHORTCUT}\t${QV_APP_USER_MODEL_ID_KEY}\t"
       "${QV_IDENTIFIER}\r\n")
  add_custom_command(
    OUTPUT "${msi}"
    COMMAND "${QV_ICONV}" -f UTF-8 -t "CP${QV_MSI_CODEPAGE}" -o "${summary_idt}" "${summary_utf8}"
    COMMAND "${CMAKE_COMMAND}" -E env "WINDOWS_LANGUAGE=${QV_MSI_LOCALE}"
            "${QV_WIXL}" -a x64 -o "${msi}" "${wxs}"
    COMMAND "${CMAKE_COMMAND}" -E env "WINDOWS_LANGUAGE=${QV_MSI_LOCALE}"
            "${QV_MSIBUILD}" "${msi}" -i "${codepage_idt}" -i "${summary_idt}"
            -i "${shortcut_idt}"
    ${sign_msi}
    DEPENDS "${wxs}" "${summary_utf8}" "${codepage_idt}" "${shortcut_idt}" "${staged_msi}"
            ${icon_files}
            ${I_LIBRARIES}
    COMMENT "MSI ${msi}"
    VERBATIM)

  set(all "")
  if(I_ALL)
    set(all ALL)
  endif()
  add_custom_target(${target} ${all} DEPENDS "${nsis_exe}" "${msi}")
endfunction()
