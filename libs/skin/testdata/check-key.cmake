# cmake -DKEY=<text> -P check-key.cmake: the build's key check on one value.
include("${CMAKE_CURRENT_LIST_DIR}/../skin-key.cmake")
tamberlo_check_skin_key(key "${KEY}" "the test")
message("key ok: ${key}")
