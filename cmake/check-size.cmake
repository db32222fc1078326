# cmake -DFILE=<program> -DLIMIT=<bytes> -P check-size.cmake
# Fails when the program is LIMIT bytes or larger; prints its size either way.
if(NOT EXISTS "${FILE}")
    message(FATAL_ERROR "${FILE} does not exist")
endif()
file(SIZE "${FILE}" size)
math(EXPR left "${LIMIT} - ${size}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${FILE}: ${size} bytes, limit ${LIMIT} (${left} left)")
if(NOT size LESS LIMIT)
    message(FATAL_ERROR "${FILE} is ${size} bytes, not under its limit of ${LIMIT}")
endif()
