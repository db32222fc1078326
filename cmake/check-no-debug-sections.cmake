# cmake -DOBJDUMP=<objdump> -DFILE=<program> -P check-no-debug-sections.cmake
# Fails when the program still carries a .debug_* section: a shipped program must not.
execute_process(COMMAND "${OBJDUMP}" -h "${FILE}" OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -h ${FILE} failed (${rc})")
endif()
string(REGEX MATCHALL "[ \t]\\.debug_[A-Za-z0-9_.]*" found "${headers}")
if(found)
    list(REMOVE_DUPLICATES found)
    string(REPLACE ";" "" found "${found}")
    # One unwrapped line, for whoever reads the output (tests match it).
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "debug sections found:${found}")
    message(FATAL_ERROR "${FILE} still has debug sections")
endif()
