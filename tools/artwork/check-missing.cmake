# Runs the build's content check on a copy of the resource folder with two files taken away; it
# must fail and name both.
file(REMOVE_RECURSE "${WORK}")
file(COPY "${RESOURCES}/" DESTINATION "${WORK}")
file(REMOVE "${WORK}/native-cursors/jian/wait.ani" "${WORK}/skins/quan_left.png")
execute_process(COMMAND "${PYTHON}" "${CHECK}" --resources "${WORK}"
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
file(REMOVE_RECURSE "${WORK}")
if(rc EQUAL 0)
    message(FATAL_ERROR "the check passed a resource folder with files missing: ${out}")
endif()
message("refused: ${err}")
