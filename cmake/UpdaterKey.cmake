# The updater's public key is compiled into each program from a source of its own, so that a
# program for testing differs from the product only in that source.
# qv_updater_key_source(<output .cpp> <base64 of the minisign public-key file>)
function(qv_updater_key_source out key)
  string(LENGTH "${key}" length)
  if(NOT length EQUAL 152)
    message(FATAL_ERROR "an updater public key is 152 characters of base64, not ${length}")
  endif()
  set(text "// Generated: the updater public key of one program.\n#include <string_view>\n\nnamespace qv {\nstd::string_view updater_public_key() {\n  return \"${key}\";\n}\n}  // namespace qv\n")
  if(EXISTS "${out}")
    file(READ "${out}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${out}" "${text}")
  endif()
endfunction()

# A key pair for test builds, made once by the real minisign (unencrypted; never leaves the build
# folder) in QV_TEST_UPDATER_KEY_DIR. The presets of the Linux and the Windows build share one, so
# that a release signed with it updates the test programs of both.
set(QV_TEST_UPDATER_KEY_DIR "${PROJECT_BINARY_DIR}/updater-test-key" CACHE PATH
    "Where the tests' updater key pair is made and kept")
# Sets QV_TEST_UPDATER_SECRET_KEY and QV_TEST_UPDATER_PUBKEY (base64 of the public-key file) in the caller, or leaves them empty when minisign is missing.
function(qv_test_updater_key)
  set(QV_TEST_UPDATER_SECRET_KEY "" PARENT_SCOPE)
  set(QV_TEST_UPDATER_PUBKEY "" PARENT_SCOPE)
  find_program(QV_MINISIGN minisign)
  find_program(QV_BASE64 base64)
  if(NOT QV_MINISIGN OR NOT QV_BASE64)
    message(STATUS "minisign not found: no update test program")
    return()
  endif()
  set(dir "${QV_TEST_UPDATER_KEY_DIR}")
  set(secret "${dir}/updater.key")
  set(public "${dir}/updater.pub")
  if(NOT EXISTS "${secret}" OR NOT EXISTS "${public}")
    # Made beside and moved in whole, as build trees that share the folder may configure at once.
    string(RANDOM LENGTH 8 tag)
    set(fresh "${dir}.${tag}")
    file(MAKE_DIRECTORY "${fresh}")
    execute_process(COMMAND "${QV_MINISIGN}" -G -f -W -p "${fresh}/updater.pub"
                            -s "${fresh}/updater.key"
                    INPUT_FILE /dev/null OUTPUT_QUIET RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "minisign could not make the test key pair")
    endif()
    file(RENAME "${fresh}" "${dir}" RESULT moved)
    file(REMOVE_RECURSE "${fresh}")
    if(NOT EXISTS "${secret}")
      message(FATAL_ERROR "no test key pair in ${dir}")
    endif()
  endif()
  execute_process(COMMAND "${QV_BASE64}" -w 0 "${public}" OUTPUT_VARIABLE encoded
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot encode ${public}")
  endif()
  string(STRIP "${encoded}" encoded)
  set(QV_TEST_UPDATER_SECRET_KEY "${secret}" PARENT_SCOPE)
  set(QV_TEST_UPDATER_PUBKEY "${encoded}" PARENT_SCOPE)
endfunction()
