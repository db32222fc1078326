# tamberlo_delay_load(TARGET DLLS name...)
# Links the named system libraries of TARGET as delay imports: Windows loads each one at the first
# call into it instead of before main, so start-up does not pay for libraries it only needs later
# (each costs several milliseconds under Wine, Direct2D most of all). The delay-import library
# of each is made once, at configure time, from the toolchain's own import library, and found
# before it by the linker (the link line itself keeps naming the library as before).
# Only for libraries whose first call may come late: a library that cannot be loaded then ends
# the program at that call instead of at start.
function(tamberlo_delay_load target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DLLS")
    if(NOT TAMBERLO_WINDOWS OR NOT CMAKE_DLLTOOL OR NOT CMAKE_NM)
        return()
    endif()
    set(dir "${CMAKE_BINARY_DIR}/delayload/${target}")
    file(MAKE_DIRECTORY "${dir}")
    foreach(dll ${arg_DLLS})
        set(out "${dir}/lib${dll}.a")
        execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=lib${dll}.a
                        OUTPUT_VARIABLE import OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${import}" OR NOT EXISTS "${import}")
            message(FATAL_ERROR "tamberlo_delay_load: no import library lib${dll}.a in the toolchain")
        endif()
        if(EXISTS "${out}" AND NOT "${import}" IS_NEWER_THAN "${out}")
            continue()
        endif()
        # The library's own file name, as the import library records it.
        execute_process(COMMAND "${CMAKE_DLLTOOL}" --identify "${import}"
                        OUTPUT_VARIABLE dll_file OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
        if(failed OR dll_file STREQUAL "")
            message(FATAL_ERROR "tamberlo_delay_load: cannot tell which library lib${dll}.a imports from")
        endif()
        # Every function the import library offers (its __imp_ pointers).
        execute_process(COMMAND "${CMAKE_NM}" --defined-only "${import}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "tamberlo_delay_load: cannot read ${import}")
        endif()
        string(REGEX MATCHALL "[ \t]I __imp_[A-Za-z0-9_@?$]+" pointers "${symbols}")
        set(def "LIBRARY ${dll_file}\nEXPORTS\n")
        set(seen "")
        foreach(pointer ${pointers})
            string(REGEX REPLACE ".*__imp_" "" name "${pointer}")
            if(NOT name IN_LIST seen)
                list(APPEND seen "${name}")
                string(APPEND def "    ${name}\n")
            endif()
        endforeach()
        file(WRITE "${dir}/${dll}.def" "${def}")
        execute_process(COMMAND "${CMAKE_DLLTOOL}" --input-def "${dir}/${dll}.def" --dllname "${dll_file}"
                                --output-delaylib "${out}"
                        RESULT_VARIABLE failed ERROR_VARIABLE error)
        if(failed)
            message(FATAL_ERROR "tamberlo_delay_load: dlltool could not make ${out}: ${error}")
        endif()
    endforeach()
    # Searched before the toolchain's folder, so -l<name> finds the delay-import library.
    target_link_directories(${target} BEFORE PRIVATE "${dir}")
endfunction()
