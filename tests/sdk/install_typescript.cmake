# Installs TypeScript 5 from npm into TOOLS unless it is there already (cmake -P).
if(EXISTS "${TOOLS}/node_modules/.bin/tsc")
  return()
endif()
if(NOT NPM)
  message(FATAL_ERROR "npm is missing: run scripts/install-deps.sh --package")
endif()
execute_process(COMMAND "${NPM}" install --prefix "${TOOLS}" --no-audit --no-fund typescript@5
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "npm could not install typescript into ${TOOLS}")
endif()
