# The key that checks the update installers' signatures. A release names its public key with
# -DTAMBERLO_UPDATE_PUBKEY=$(base64 -w0 minisign.pub); the secret key stays with whoever signs.
# Without one, a development build makes a key pair of its own in the build folder, compiles in the
# public half and leaves the secret half there for the tests that sign installers. A release build
# (TAMBERLO_UPDATE_TEST_KEY off) never does: without a key it refuses every update.

option(TAMBERLO_UPDATE_TEST_KEY
    "Without TAMBERLO_UPDATE_PUBKEY, make a test key pair in the build folder and use its public key" ON)
set(TAMBERLO_UPDATE_TEST_KEY_DIR "${CMAKE_BINARY_DIR}/update-test-key")
set(TAMBERLO_UPDATE_TEST_SECRET_KEY "")

if("${TAMBERLO_UPDATE_PUBKEY}" STREQUAL "" AND TAMBERLO_UPDATE_TEST_KEY)
    find_program(TAMBERLO_MINISIGN minisign REQUIRED)
    set(pub "${TAMBERLO_UPDATE_TEST_KEY_DIR}/minisign.pub")
    set(sec "${TAMBERLO_UPDATE_TEST_KEY_DIR}/minisign.key")
    if(NOT EXISTS "${pub}" OR NOT EXISTS "${sec}")
        file(MAKE_DIRECTORY "${TAMBERLO_UPDATE_TEST_KEY_DIR}")
        file(REMOVE "${pub}" "${sec}")
        execute_process(COMMAND "${TAMBERLO_MINISIGN}" -G -W -p "${pub}" -s "${sec}"
                        RESULT_VARIABLE made OUTPUT_QUIET ERROR_VARIABLE why)
        if(NOT made EQUAL 0)
            message(FATAL_ERROR "cannot make the update test key pair: ${why}")
        endif()
    endif()
    execute_process(COMMAND base64 -w0 "${pub}" OUTPUT_VARIABLE encoded RESULT_VARIABLE rc
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cannot read ${pub}")
    endif()
    # A normal variable: it shadows the empty cache setting for this build folder only.
    set(TAMBERLO_UPDATE_PUBKEY "${encoded}")
    set(TAMBERLO_UPDATE_TEST_SECRET_KEY "${sec}")
endif()

# The updater's time limits: a transfer may take the deadline floor plus its size at 50 kB/s, and
# no byte may take longer than the stall limit. A release keeps 60 s and 30 s; the test build
# shortens them so that its crawling and stalling servers end within seconds under the same rule.
set(TAMBERLO_UPDATE_DEADLINE_FLOOR_S 60 CACHE STRING "Seconds every update transfer may take before its size counts")
set(TAMBERLO_UPDATE_STALL_LIMIT_S 30 CACHE STRING "Seconds an update transfer may wait for its next byte")
foreach(setting TAMBERLO_UPDATE_DEADLINE_FLOOR_S TAMBERLO_UPDATE_STALL_LIMIT_S)
    if(NOT "${${setting}}" MATCHES "^[1-9][0-9]*$")
        message(FATAL_ERROR "${setting} must be a whole number of seconds, not '${${setting}}'")
    endif()
endforeach()

# The test build's loopback release and API server may move to another port for one program run
# (TAMBERLO_TEST_HOST_PORT in its environment), so that test programs running side by side each
# talk to a server of their own. A build that reads a host from its environment is a test build.
option(TAMBERLO_TEST_HOSTS "Let TAMBERLO_TEST_HOST_PORT move the loopback release and API host (test builds only)" OFF)

# A release build (no test key, or split debug information) takes none of the test settings.
if(NOT TAMBERLO_UPDATE_TEST_KEY OR TAMBERLO_SPLIT_DEBUG)
    if(TAMBERLO_TEST_HOSTS)
        message(FATAL_ERROR "TAMBERLO_TEST_HOSTS is for test builds: a release takes no host from its environment")
    endif()
    if(NOT TAMBERLO_UPDATE_DEADLINE_FLOOR_S EQUAL 60 OR NOT TAMBERLO_UPDATE_STALL_LIMIT_S EQUAL 30)
        message(FATAL_ERROR "a release keeps the updater's 60 s deadline floor and 30 s stall limit")
    endif()
endif()
