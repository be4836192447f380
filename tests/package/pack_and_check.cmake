# Packs the build tree BUILD into OUT with CPack, then runs CHECK on the package (cmake -P).
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND cpack --config "${BUILD}/CPackConfig.cmake" -B "${OUT}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed")
endif()
file(GLOB debs "${OUT}/*.deb")
list(LENGTH debs n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one package in ${OUT}, found: ${debs}")
endif()
# A tree built with Debian's hardening flags must keep them in the package.
set(hardened "")
if(HARDENED)
  set(hardened --hardened)
endif()
execute_process(COMMAND "${CHECK}" --identifier "${IDENTIFIER}" --write-installer-kind "${KIND_TOOL}"
                        ${hardened} ${debs}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the package fails its checks")
endif()
