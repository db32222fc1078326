# cmake -DOBJDUMP=<objdump> -DFILE=<program> -DLATE=a.dll,b.dll -P check-late-imports.cmake
# Fails when the program imports one of the LATE libraries the ordinary way, so that Windows loads
# it before main, instead of at its first call.
execute_process(COMMAND "${OBJDUMP}" -p "${FILE}" OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${FILE} failed (${rc})")
endif()
string(TOLOWER "${headers}" headers)
string(REPLACE "," ";" late "${LATE}")
set(early "")
foreach(dll ${late})
    string(TOLOWER "${dll}" dll)
    if(headers MATCHES "dll name: ${dll}\n")
        string(APPEND early " ${dll}")
    endif()
endforeach()
if(early)
    message(FATAL_ERROR "${FILE} loads before main:${early}")
endif()
