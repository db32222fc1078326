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
