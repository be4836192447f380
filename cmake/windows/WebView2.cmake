# The WebView2 SDK, restored at configure time from its NuGet package (a throw-away project with
# one PackageReference, restored by `dotnet` into the build tree; nothing of it is committed).
#
# Sets QV_WEBVIEW2 (ON when the SDK is there), QV_WEBVIEW2_VERSION, QV_WEBVIEW2_HEADER, QV_WEBVIEW2_LOADER (the x64
# WebView2Loader.dll, which the program loads at run time from its own folder and the installers
# ship beside it) and the interface target qv_webview2_sdk (the SDK's headers, as system headers
# so that their MSVC pragmas do not count as our warnings, and the mingw shims beside them).
# Without `dotnet` the rest of the Windows program builds without its web view engine.
set(QV_WEBVIEW2_VERSION "1.0.4314.35")
set(QV_WEBVIEW2 OFF)

set(sdk_root "${PROJECT_BINARY_DIR}/windows/webview2")
set(package "${sdk_root}/packages/microsoft.web.webview2/${QV_WEBVIEW2_VERSION}/build/native")
if(NOT EXISTS "${package}/include/WebView2.h" OR NOT EXISTS "${package}/x64/WebView2Loader.dll")
  find_program(QV_DOTNET dotnet)
  if(NOT QV_DOTNET)
    message(STATUS "dotnet not found: the Windows program is built without its WebView2 web view")
    return()
  endif()
  file(WRITE "${sdk_root}/restore/restore.csproj"
       "<Project Sdk=\"Microsoft.NET.Sdk\">\n"
       "  <PropertyGroup><TargetFramework>netstandard2.0</TargetFramework></PropertyGroup>\n"
       "  <ItemGroup>\n"
       "    <PackageReference Include=\"Microsoft.Web.WebView2\" Version=\"${QV_WEBVIEW2_VERSION}\" />\n"
       "  </ItemGroup>\n"
       "</Project>\n")
  message(STATUS "Restoring the WebView2 SDK ${QV_WEBVIEW2_VERSION}")
  execute_process(
    COMMAND "${QV_DOTNET}" restore "${sdk_root}/restore/restore.csproj"
            --packages "${sdk_root}/packages"
    WORKING_DIRECTORY "${sdk_root}/restore"
    RESULT_VARIABLE restored OUTPUT_VARIABLE restore_output ERROR_VARIABLE restore_output)
  if(NOT restored EQUAL 0 OR NOT EXISTS "${package}/include/WebView2.h")
    message(STATUS "the WebView2 SDK could not be restored: the Windows program is built without "
                   "its WebView2 web view\n${restore_output}")
    return()
  endif()
endif()

# The browser version the SDK was made for, as the SDK's own options header states it (that header
# needs WRL, which mingw-w64 lacks, so the binding implements the options itself).
file(STRINGS "${package}/include/WebView2EnvironmentOptions.h" target_line
     REGEX "^#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
string(REGEX MATCH "[0-9.]+\"$" target_version "${target_line}")
string(REPLACE "\"" "" target_version "${target_version}")
if(NOT target_version)
  message(FATAL_ERROR "no CORE_WEBVIEW_TARGET_PRODUCT_VERSION in the WebView2 SDK's options header")
endif()

set(QV_WEBVIEW2 ON)
set(QV_WEBVIEW2_LOADER "${package}/x64/WebView2Loader.dll")
# The header itself, for the tests' stand-in engine, whose stubs are made from it.
set(QV_WEBVIEW2_HEADER "${package}/include/WebView2.h")
add_library(qv_webview2_sdk INTERFACE)
target_include_directories(qv_webview2_sdk SYSTEM INTERFACE
                           "${PROJECT_SOURCE_DIR}/src/platform/win32/webview2_compat"
                           "${package}/include")
target_compile_definitions(qv_webview2_sdk INTERFACE QV_HAS_WEBVIEW2
                           "QV_WEBVIEW2_TARGET_VERSION=L\"${target_version}\"")
