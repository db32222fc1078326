# tamberlo_check_skin_key(<out> <text> <origin>)
# Refuses the configuration unless <text>, with surrounding white space removed, is exactly 64
# hexadecimal digits (32 bytes); <out> gets them in lower case. The key never appears in a message.
function(tamberlo_check_skin_key out text origin)
    string(STRIP "${text}" hex)
    string(LENGTH "${hex}" length)
    if(NOT length EQUAL 64 OR NOT hex MATCHES "^[0-9A-Fa-f]+$")
        message(FATAL_ERROR "The skin key from ${origin} must be 64 hexadecimal digits (32 bytes); "
                            "it has ${length} characters")
    endif()
    string(TOLOWER "${hex}" hex)
    set(${out} "${hex}" PARENT_SCOPE)
endfunction()
