# The Windows backend's system pieces: UTF-16 text, the WinHTTP client, the notification-area
# notifier, the system shell and private files. Translation only, against src/platform. Their
# headers are included as "platform/win32/<file>.h" through an include root of their own.
set(qv_win32_system_dir "${CMAKE_CURRENT_LIST_DIR}")
set(qv_win32_system_parts wide_text winhttp_client tray_notifier system_shell)

set(qv_win32_system_sources)
set(qv_win32_system_root "${PROJECT_BINARY_DIR}/layers/qv_platform_win32_system")
file(REMOVE_RECURSE "${qv_win32_system_root}")
file(MAKE_DIRECTORY "${qv_win32_system_root}/platform/win32")
foreach(part IN LISTS qv_win32_system_parts)
  list(APPEND qv_win32_system_sources "${qv_win32_system_dir}/${part}.cpp")
  file(CREATE_LINK "${qv_win32_system_dir}/${part}.h"
       "${qv_win32_system_root}/platform/win32/${part}.h" SYMBOLIC)
endforeach()

add_library(qv_platform_win32_system STATIC ${qv_win32_system_sources})
target_include_directories(qv_platform_win32_system PUBLIC "${qv_win32_system_root}")
target_link_libraries(qv_platform_win32_system
                      PUBLIC qv_platform
                      PRIVATE winhttp shell32 ole32 advapi32 bcrypt user32 crypt32)
