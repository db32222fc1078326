# tamberlo_encrypt_skins(<target> SOURCES file... OUTPUT_DIR dir [BASE_DIR dir] [KEY_FILE file])
#
# Encrypts skin images at build time into OUTPUT_DIR, keeping their folders below BASE_DIR (default:
# the calling folder) and storing "*.webp" names as "*.png", the name the programs read. Creates the
# custom target <target> (built by default); its property TAMBERLO_ENCRYPTED_SKINS lists the outputs.
# KEY_FILE (64 hexadecimal digits) defaults to this build's skin key; tests pass a key of their own.

find_program(TAMBERLO_NODE node)
set(TAMBERLO_SKIN_ENCRYPT_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/skin-encrypt.mjs")

function(tamberlo_encrypt_skins target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_DIR;BASE_DIR;KEY_FILE" "SOURCES")
    if(NOT arg_OUTPUT_DIR)
        message(FATAL_ERROR "tamberlo_encrypt_skins(${target}): OUTPUT_DIR is required")
    endif()
    if(NOT TAMBERLO_NODE)
        message(FATAL_ERROR "tamberlo_encrypt_skins(${target}): node was not found")
    endif()
    set(key_file "${arg_KEY_FILE}")
    if(NOT key_file)
        get_property(key_file GLOBAL PROPERTY TAMBERLO_SKIN_KEY_FILE)
        if(NOT key_file)
            message(FATAL_ERROR "tamberlo_encrypt_skins(${target}): no skin key is configured")
        endif()
    endif()
    get_filename_component(key_file "${key_file}" ABSOLUTE)
    set(base "${arg_BASE_DIR}")
    if(NOT base)
        set(base "${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    get_filename_component(base "${base}" ABSOLUTE)

    # The script's path from this file, not from a variable: callers in sibling folders do not
    # see variables set where this file was included.
    set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/skin-encrypt.mjs")
    set(outputs "")
    foreach(source ${arg_SOURCES})
        get_filename_component(source "${source}" ABSOLUTE)
        file(RELATIVE_PATH relative "${base}" "${source}")
        if(relative MATCHES "^\\.\\./")
            message(FATAL_ERROR "tamberlo_encrypt_skins(${target}): ${source} is not below ${base}")
        endif()
        string(REPLACE ".webp" ".png" relative "${relative}")
        set(output "${arg_OUTPUT_DIR}/${relative}")
        if(output IN_LIST outputs)
            message(FATAL_ERROR "tamberlo_encrypt_skins(${target}): two sources make ${output}")
        endif()
        add_custom_command(
            OUTPUT "${output}"
            COMMAND "${TAMBERLO_NODE}" "${script}"
                    --key-file "${key_file}" --output "${output}" "${source}"
            DEPENDS "${source}" "${key_file}" "${script}"
            COMMENT "Encrypting skin ${relative}"
            VERBATIM)
        list(APPEND outputs "${output}")
    endforeach()
    add_custom_target(${target} ALL DEPENDS ${outputs})
    set_property(TARGET ${target} PROPERTY TAMBERLO_ENCRYPTED_SKINS ${outputs})
endfunction()
