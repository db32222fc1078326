# The built-in content, made at build time from the drawings in artwork/ (nothing generated is
# committed): the overlay skins, encrypted with this build's skin key, into resources/skins; the
# cursor packs of the catalog into resources/native-cursors/<id>; the programs' icon. A check after
# the step fails the build when any file that the catalog or the skin table names is missing.
# Included from the root after every program exists.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(TAMBERLO_RSVG rsvg-convert REQUIRED)
find_program(TAMBERLO_ICOTOOL icotool)
# The pack tool runs on the build machine, so it is built with the machine's own compiler even in
# the cross build.
find_program(TAMBERLO_HOST_CXX NAMES g++ c++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)

set(art_src "${CMAKE_SOURCE_DIR}/artwork")
set(art_out "${CMAKE_BINARY_DIR}/artwork")
set(catalog_json "${CMAKE_SOURCE_DIR}/desktop/native_cursor_pack/catalog.json")
file(GLOB art_scripts CONFIGURE_DEPENDS "${art_src}/*.py")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${art_src}/skins.json" "${catalog_json}")
file(READ "${art_src}/skins.json" skins_text)
file(READ "${catalog_json}" catalog_text)

# What the drawing step makes: three images per skin, each also drawn at 500 px (the largest size
# the settings allow, which the overlay reads instead of the full picture), two sheets and a
# layout per pack.
set(skin_images "")
string(JSON skin_count LENGTH "${skins_text}")
math(EXPR last "${skin_count} - 1")
foreach(i RANGE ${last})
    string(JSON id GET "${skins_text}" ${i} 0)
    string(JSON ext GET "${skins_text}" ${i} 1)
    foreach(suffix "" "_left" "_right")
        list(APPEND skin_images "${art_out}/skins/${id}${suffix}.${ext}" "${art_out}/skins/${id}${suffix}@500.${ext}")
    endforeach()
endforeach()

set(pack_ids "")
set(sheets "")
string(JSON pack_count LENGTH "${catalog_text}" packs)
math(EXPR last "${pack_count} - 1")
foreach(i RANGE ${last})
    string(JSON id GET "${catalog_text}" packs ${i} id)
    list(APPEND pack_ids ${id})
    list(APPEND sheets "${art_out}/packs/${id}/sheet256.png" "${art_out}/packs/${id}/sheet192.png"
                       "${art_out}/packs/${id}/layout.txt")
endforeach()

add_custom_command(
    OUTPUT ${skin_images} ${sheets}
    COMMAND "${Python3_EXECUTABLE}" "${art_src}/art.py" native --out "${art_out}" --jobs 4
    DEPENDS ${art_scripts} "${art_src}/skins.json" "${catalog_json}"
    COMMENT "Drawing the built-in skins and cursor packs"
    VERBATIM)

tamberlo_encrypt_skins(tamberlo_builtin_skins
    SOURCES ${skin_images}
    BASE_DIR "${art_out}/skins"
    OUTPUT_DIR "${TAMBERLO_RESOURCE_DIR}/skins")

set(pack_tool "${art_out}/pack-tool")
set(pack_tool_sources "${CMAKE_SOURCE_DIR}/tools/artwork/pack_tool_main.cpp"
                      "${CMAKE_SOURCE_DIR}/libs/system_cursor/cursor_writer.cpp")
add_custom_command(
    OUTPUT "${pack_tool}"
    COMMAND "${TAMBERLO_HOST_CXX}" -std=c++23 -O2 -w "-I${CMAKE_SOURCE_DIR}/libs" "-I${CMAKE_SOURCE_DIR}"
            -I/usr/include/stb ${pack_tool_sources} -o "${pack_tool}"
    DEPENDS ${pack_tool_sources} "${CMAKE_SOURCE_DIR}/libs/system_cursor/cursor_writer.h"
    COMMENT "Building the cursor pack tool"
    VERBATIM)

set(pack_files "")
set(native_dir "${TAMBERLO_RESOURCE_DIR}/native-cursors")
foreach(id ${pack_ids})
    string(JSON index_roles ERROR_VARIABLE no_roles GET "${catalog_text}" roles)
    set(roles_text "${index_roles}")
    foreach(i RANGE ${last})
        string(JSON pid GET "${catalog_text}" packs ${i} id)
        if(pid STREQUAL id)
            string(JSON own ERROR_VARIABLE no_own GET "${catalog_text}" packs ${i} roles)
            if(NOT no_own)
                set(roles_text "${own}")
            endif()
        endif()
    endforeach()
    set(files "${native_dir}/${id}/preview.png")
    string(JSON role_count LENGTH "${roles_text}")
    math(EXPR role_last "${role_count} - 1")
    foreach(r RANGE ${role_last})
        string(JSON role MEMBER "${roles_text}" ${r})
        string(JSON file GET "${roles_text}" ${role})
        list(APPEND files "${native_dir}/${id}/${file}")
    endforeach()
    list(REMOVE_DUPLICATES files)
    add_custom_command(
        OUTPUT ${files}
        COMMAND "${pack_tool}" --sheet256 "${art_out}/packs/${id}/sheet256.png"
                --sheet192 "${art_out}/packs/${id}/sheet192.png"
                --layout "${art_out}/packs/${id}/layout.txt" --out "${native_dir}/${id}"
        DEPENDS "${pack_tool}" "${art_out}/packs/${id}/sheet256.png" "${art_out}/packs/${id}/sheet192.png"
                "${art_out}/packs/${id}/layout.txt"
        COMMENT "Writing the cursor pack ${id}"
        VERBATIM)
    list(APPEND pack_files ${files})
endforeach()

get_target_property(encrypted_skins tamberlo_builtin_skins TAMBERLO_ENCRYPTED_SKINS)
set(check_stamp "${art_out}/checked.stamp")
add_custom_command(
    OUTPUT "${check_stamp}"
    COMMAND "${Python3_EXECUTABLE}" "${art_src}/check.py" --resources "${TAMBERLO_RESOURCE_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${check_stamp}"
    DEPENDS ${pack_files} ${encrypted_skins} "${art_src}/check.py" "${catalog_json}" "${art_src}/skins.json"
    COMMENT "Checking that every built-in skin and cursor pack file exists"
    VERBATIM)
add_custom_target(tamberlo_artwork ALL DEPENDS "${check_stamp}")
add_dependencies(tamberlo_artwork tamberlo_builtin_skins)

# The programs' icon: 16 to 256 px in one ICO, the first icon group of each program.
if(TAMBERLO_WINDOWS AND TAMBERLO_ICOTOOL)
    # The two largest sizes are stored as PNG, as Windows reads them; the rest as bitmaps.
    set(icon_pngs "")
    foreach(size 16 20 24 32 40 48 64)
        list(APPEND icon_pngs "${art_out}/icon/icon-${size}.png")
    endforeach()
    list(APPEND icon_pngs "--raw=${art_out}/icon/icon-128.png" "--raw=${art_out}/icon/icon-256.png")
    set(icon_file "${art_out}/tamberlo.ico")
    add_custom_command(
        OUTPUT "${icon_file}"
        COMMAND "${Python3_EXECUTABLE}" "${art_src}/art.py" icon --out "${art_out}/icon"
        COMMAND "${TAMBERLO_ICOTOOL}" -c -o "${icon_file}" ${icon_pngs}
        DEPENDS ${art_scripts}
        COMMENT "Drawing the program icon"
        VERBATIM)
    add_custom_target(tamberlo_icon DEPENDS "${icon_file}")
    set(icon_rc "${art_out}/icon.rc")
    file(CONFIGURE OUTPUT "${icon_rc}" CONTENT "1 ICON \"${icon_file}\"\n")
    set_source_files_properties("${icon_rc}" PROPERTIES OBJECT_DEPENDS "${icon_file}")
    foreach(program tamberlo-desktop tamberlo-cursor tamberlo-topcursor)
        if(TARGET ${program})
            target_sources(${program} PRIVATE "${icon_rc}")
            add_dependencies(${program} tamberlo_icon tamberlo_artwork)
        endif()
    endforeach()
endif()

# The pack files read back with our readers and with icotool; the skins are drawn at their hot
# spots; the build check refuses a resource folder with a file taken away.
if(TAMBERLO_WINDOWS)
    tamberlo_test(artwork_builtin_arrow_win_test WINDOWS
        SOURCES "${CMAKE_SOURCE_DIR}/tools/artwork/builtin_arrow_win_test.cpp"
        LIBS tamberlo_system_cursor user32 gdi32
        ENV "ARTWORK_RESOURCES=Z:${TAMBERLO_RESOURCE_DIR}")
    add_dependencies(artwork_builtin_arrow_win_test tamberlo_artwork)
    # It sets the system cursors, which the whole desktop shares.
    tamberlo_test_in_session(wine-desktop-wide artwork_builtin_arrow_win_test)
else()
    tamberlo_test(artwork_pack_files_test NATIVE
        SOURCES "${CMAKE_SOURCE_DIR}/tools/artwork/pack_files_test.cpp"
        LIBS tamberlo_system_cursor tamberlo_nlohmann_json
        ENV "ARTWORK_RESOURCES=${TAMBERLO_RESOURCE_DIR}" "ARTWORK_OUT=${art_out}" "ARTWORK_CATALOG=${catalog_json}")
    add_dependencies(artwork_pack_files_test tamberlo_artwork)
    add_test(NAME artwork_content_checked_in_depth
             COMMAND "${Python3_EXECUTABLE}" "${art_src}/check.py" --resources "${TAMBERLO_RESOURCE_DIR}"
                     --art "${art_out}" --deep)
    set_tests_properties(artwork_content_checked_in_depth PROPERTIES
        PASS_REGULAR_EXPRESSION "built-in content complete: [0-9]+ files checked in depth")
    add_test(NAME artwork_check_fails_on_a_missing_file
             COMMAND "${CMAKE_COMMAND}" "-DRESOURCES=${TAMBERLO_RESOURCE_DIR}" "-DPYTHON=${Python3_EXECUTABLE}"
                     "-DCHECK=${art_src}/check.py" "-DWORK=${art_out}/check-test"
                     -P "${CMAKE_SOURCE_DIR}/tools/artwork/check-missing.cmake")
    set_tests_properties(artwork_check_fails_on_a_missing_file PROPERTIES
        PASS_REGULAR_EXPRESSION "refused: .*built-in content is missing: native-cursors/jian/wait.ani.*built-in content is missing: skins/quan_left.png")
endif()
