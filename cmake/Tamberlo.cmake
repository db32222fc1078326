# Build helpers shared by every folder.

set(TAMBERLO_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")

option(TAMBERLO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (native only)" OFF)
option(TAMBERLO_SPLIT_DEBUG
    "Move the programs' debug information into <program>.exe.debug beside them and strip the programs" OFF)

if(WIN32)
    set(TAMBERLO_WINDOWS ON)
else()
    set(TAMBERLO_WINDOWS OFF)
endif()

# ccache when the machine has it. Paths are hashed relative to the source folder and the working
# folder is left out, so that two checkouts of the tree share one cache.
find_program(TAMBERLO_CCACHE ccache)
if(TAMBERLO_CCACHE)
    set(launcher "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        "${TAMBERLO_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# The programs' resource folder: the programs read <their folder>/resources/skins and
# <their folder>/resources/native-cursors, so build steps that make run-time files (built-in skins,
# cursor packs) put them here, beside the programs in bin/, and the installer's tree takes it whole.
set(TAMBERLO_RESOURCE_DIR "${CMAKE_BINARY_DIR}/bin/resources")

# Where every GoogleTest executable writes its XML report; scripts/test adds them up.
set(TAMBERLO_TEST_RESULTS_DIR "${CMAKE_BINARY_DIR}/test-results")

# Compile options every target of ours gets.
add_library(tamberlo_options INTERFACE)
target_compile_options(tamberlo_options INTERFACE
    $<$<COMPILE_LANGUAGE:CXX,C>:-Wall -Wextra>)
if(TAMBERLO_WINDOWS)
    target_compile_definitions(tamberlo_options INTERFACE
        UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00 WINVER=0x0A00)
elseif(TAMBERLO_SANITIZE)
    target_compile_options(tamberlo_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(tamberlo_options INTERFACE -fsanitize=address,undefined)
endif()

function(tamberlo_setup_dependencies)
    find_package(Threads REQUIRED)

    if(TAMBERLO_WINDOWS)
        # Debian's header-only libraries, reached through a folder that holds just them: adding
        # /usr/include itself would put glibc headers in front of the mingw ones.
        set(sysinc "${CMAKE_BINARY_DIR}/sysinc")
        file(MAKE_DIRECTORY "${sysinc}")
        foreach(lib nlohmann stb)
            if(EXISTS "/usr/include/${lib}" AND NOT EXISTS "${sysinc}/${lib}")
                file(CREATE_LINK "/usr/include/${lib}" "${sysinc}/${lib}" SYMBOLIC)
            endif()
        endforeach()
        add_library(tamberlo_nlohmann_json INTERFACE)
        target_include_directories(tamberlo_nlohmann_json SYSTEM INTERFACE "${sysinc}")
        add_library(tamberlo_stb INTERFACE)
        target_include_directories(tamberlo_stb SYSTEM INTERFACE "${sysinc}")

        # Static archives explicitly: find_library would prefer the DLL import libraries.
        set(mingw_lib "${CMAKE_FIND_ROOT_PATH}/lib")
        add_library(tamberlo_zlib INTERFACE)
        target_link_libraries(tamberlo_zlib INTERFACE "${mingw_lib}/libz.a")
        add_library(tamberlo_gcrypt INTERFACE)
        target_link_libraries(tamberlo_gcrypt INTERFACE
            "${mingw_lib}/libgcrypt.a" "${mingw_lib}/libgpg-error.a" ws2_32)
    else()
        find_package(nlohmann_json 3 REQUIRED)
        add_library(tamberlo_nlohmann_json INTERFACE)
        target_link_libraries(tamberlo_nlohmann_json INTERFACE nlohmann_json::nlohmann_json)
        add_library(tamberlo_stb INTERFACE)
        target_include_directories(tamberlo_stb SYSTEM INTERFACE /usr/include/stb)
        find_package(ZLIB REQUIRED)
        add_library(tamberlo_zlib INTERFACE)
        target_link_libraries(tamberlo_zlib INTERFACE ZLIB::ZLIB)
        find_library(TAMBERLO_GCRYPT_LIB gcrypt REQUIRED)
        find_library(TAMBERLO_GPG_ERROR_LIB gpg-error REQUIRED)
        add_library(tamberlo_gcrypt INTERFACE)
        target_link_libraries(tamberlo_gcrypt INTERFACE ${TAMBERLO_GCRYPT_LIB} ${TAMBERLO_GPG_ERROR_LIB})
    endif()

    # GoogleTest from Debian's sources, built with the same compiler as the code under test.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
    tamberlo_precompiled_hosts()
endfunction()

# Precompiled headers. Host targets compile them once per build folder, and every target of ours
# reuses one: the standard headers (base.h); those with nlohmann/json (common.h) for the targets
# that reach it through their links; and each of the two with GoogleTest for the test executables.
# GCC instantiates a precompiled header's pending templates again in every source, and
# nlohmann/json's come to most of a second of CPU, so a target that cannot include it does not
# pay for it. The hosts must see the same flags as the targets that reuse them, so they take
# tamberlo_options too; a header that does not match is reported by -Winvalid-pch and then read as
# text, never wrong.
function(tamberlo_precompiled_hosts)
    add_library(tamberlo_base_pch STATIC "${TAMBERLO_CMAKE_DIR}/pch/host.cpp")
    target_link_libraries(tamberlo_base_pch PRIVATE tamberlo_options)
    target_precompile_headers(tamberlo_base_pch PRIVATE "${TAMBERLO_CMAKE_DIR}/pch/base.h")
    add_library(tamberlo_base_test_pch STATIC "${TAMBERLO_CMAKE_DIR}/pch/host.cpp")
    target_link_libraries(tamberlo_base_test_pch PRIVATE tamberlo_options GTest::gmock)
    target_precompile_headers(tamberlo_base_test_pch PRIVATE "${TAMBERLO_CMAKE_DIR}/pch/base_test.h")
    add_library(tamberlo_pch STATIC "${TAMBERLO_CMAKE_DIR}/pch/host.cpp")
    target_link_libraries(tamberlo_pch PRIVATE tamberlo_options tamberlo_nlohmann_json)
    target_precompile_headers(tamberlo_pch PRIVATE "${TAMBERLO_CMAKE_DIR}/pch/common.h")
    add_library(tamberlo_test_pch STATIC "${TAMBERLO_CMAKE_DIR}/pch/host.cpp")
    target_link_libraries(tamberlo_test_pch PRIVATE tamberlo_options tamberlo_nlohmann_json GTest::gmock)
    target_precompile_headers(tamberlo_test_pch PRIVATE "${TAMBERLO_CMAKE_DIR}/pch/test.h")
    if(TAMBERLO_SIZE_TARGETS)
        # A precompiled header keeps the optimisation level it was made with for every function
        # it defines, so the libraries built for size have hosts of their own.
        add_library(tamberlo_size_pch STATIC "${TAMBERLO_CMAKE_DIR}/pch/host.cpp")
        target_link_libraries(tamberlo_size_pch PRIVATE tamberlo_options tamberlo_nlohmann_json)
        target_compile_options(tamberlo_size_pch PRIVATE -Os)
        target_precompile_headers(tamberlo_size_pch PRIVATE "${TAMBERLO_CMAKE_DIR}/pch/common.h")
        add_library(tamberlo_size_base_pch STATIC "${TAMBERLO_CMAKE_DIR}/pch/host.cpp")
        target_link_libraries(tamberlo_size_base_pch PRIVATE tamberlo_options)
        target_compile_options(tamberlo_size_base_pch PRIVATE -Os)
        target_precompile_headers(tamberlo_size_base_pch PRIVATE "${TAMBERLO_CMAKE_DIR}/pch/base.h")
    endif()
endfunction()

# tamberlo_reaches_json(TARGET OUT): OUT is ON when TARGET links tamberlo_nlohmann_json, directly
# or through the usage requirements of what it links (link-only entries carry no headers).
function(tamberlo_reaches_json target out)
    set(seen "")
    set(queue ${target})
    set(found OFF)
    while(queue)
        list(POP_FRONT queue t)
        if(t IN_LIST seen OR NOT TARGET ${t})
            continue()
        endif()
        list(APPEND seen ${t})
        get_target_property(aliased ${t} ALIASED_TARGET)
        if(aliased)
            set(t ${aliased})
        endif()
        if(t STREQUAL "tamberlo_nlohmann_json")
            set(found ON)
            break()
        endif()
        set(props INTERFACE_LINK_LIBRARIES)
        if(t STREQUAL target)
            list(APPEND props LINK_LIBRARIES)
        endif()
        foreach(prop ${props})
            get_target_property(libs ${t} ${prop})
            if(libs)
                foreach(lib ${libs})
                    # Generator expressions ($<LINK_ONLY:...>) and the "::@" scope markers that
                    # target_link_libraries adds from other folders are not usage requirements.
                    if(NOT lib MATCHES "^(\\$<|::@)")
                        list(APPEND queue ${lib})
                    endif()
                endforeach()
            endif()
        endforeach()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Libraries built with -Os: the release preset names the desktop program's own code (its command
# table, window plumbing and webview host, not where the time goes) and the JSON and pipe-message
# libraries (the overlay reads its settings and messages with them, a few per second at most), which
# keeps the program within its size budget, while the drawing and decoding libraries the overlay
# draws with keep the preset's level. The preset also links with --gc-sections, and with --allow-multiple-definition:
# under C++23 GCC 12's static libstdc++ defines type_info::operator== in tinfo.o as well as
# inline, and -Os leaves the inline one out of line, two identical definitions.
set(TAMBERLO_SIZE_TARGETS "" CACHE STRING "Libraries compiled with -Os")

# tamberlo_use_pch(TARGET [TEST] [BASE] [SIZE_OF NAME]): TARGET reuses a precompiled header, the
# test one for TEST: the one with nlohmann/json when TARGET reaches it (call this after TARGET's
# links are set), the base one for BASE whatever it links. SIZE_OF: TARGET holds sources of NAME
# and is built for size when NAME is.
function(tamberlo_use_pch target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "TEST;BASE" "SIZE_OF" "")
    tamberlo_reaches_json(${target} json)
    if(arg_BASE)
        set(json OFF)
    endif()
    set(owner ${target})
    if(arg_SIZE_OF)
        set(owner ${arg_SIZE_OF})
    endif()
    if(arg_TEST)
        set(host tamberlo_base_test_pch)
        if(json)
            set(host tamberlo_test_pch)
        endif()
    elseif(owner IN_LIST TAMBERLO_SIZE_TARGETS)
        set(host tamberlo_size_base_pch)
        if(NOT arg_BASE)
            set(host tamberlo_size_pch)
            set(json ON)
        endif()
        target_compile_options(${target} PRIVATE -Os)
    elseif(json)
        set(host tamberlo_pch)
    else()
        set(host tamberlo_base_pch)
    endif()
    target_precompile_headers(${target} REUSE_FROM ${host})
    if(json)
        target_link_libraries(${target} PRIVATE tamberlo_nlohmann_json)
    endif()
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>)
endfunction()

# tamberlo_source_reaches_json(FILE OUT): OUT is ON when FILE includes nlohmann/json.hpp, itself or
# through the headers of ours it includes (found beside the including file, in libs/ or at the top
# of the tree). Every #include counts, whatever #if it stands under, so a file may be counted in
# without needing json but is not left out while it includes it. A file that is not there yet
# (generated) counts in.
function(tamberlo_source_reaches_json file out)
    if(NOT EXISTS "${file}")
        set(${out} ON PARENT_SCOPE)
        return()
    endif()
    set(seen "")
    set(queue "${file}")
    while(queue)
        list(POP_FRONT queue f)
        if(f IN_LIST seen)
            continue()
        endif()
        list(APPEND seen "${f}")
        # Each file's includes are read once per configure.
        get_property(known GLOBAL PROPERTY "tamberlo_includes:${f}" SET)
        if(known)
            get_property(includes GLOBAL PROPERTY "tamberlo_includes:${f}")
        else()
            file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
            set(includes "")
            get_filename_component(dir "${f}" DIRECTORY)
            foreach(line ${lines})
                if(line MATCHES "<nlohmann/json\\.hpp>")
                    list(APPEND includes JSON)
                elseif(line MATCHES "\"([^\"]+)\"")
                    foreach(base "${dir}" "${CMAKE_SOURCE_DIR}/libs" "${CMAKE_SOURCE_DIR}")
                        if(EXISTS "${base}/${CMAKE_MATCH_1}")
                            get_filename_component(found "${base}/${CMAKE_MATCH_1}" ABSOLUTE)
                            list(APPEND includes "${found}")
                            break()
                        endif()
                    endforeach()
                endif()
            endforeach()
            set_property(GLOBAL PROPERTY "tamberlo_includes:${f}" "${includes}")
        endif()
        if("JSON" IN_LIST includes)
            set(${out} ON PARENT_SCOPE)
            return()
        endif()
        list(APPEND queue ${includes})
    endwhile()
    set(${out} OFF PARENT_SCOPE)
endfunction()

# tamberlo_library(NAME SOURCES ... [WINDOWS_SOURCES ...] [DEPS ...] [WINDOWS_DEPS ...])
# A static library of ours. WINDOWS_SOURCES and WINDOWS_DEPS join only the Windows build.
function(tamberlo_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;WINDOWS_SOURCES;DEPS;WINDOWS_DEPS")
    set(sources ${arg_SOURCES})
    if(TAMBERLO_WINDOWS)
        list(APPEND sources ${arg_WINDOWS_SOURCES})
    endif()
    if(sources)
        set(deps tamberlo_options ${arg_DEPS})
        if(TAMBERLO_WINDOWS)
            list(APPEND deps ${arg_WINDOWS_DEPS})
        endif()
        add_library(${name} STATIC)
        target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/libs" "${CMAKE_SOURCE_DIR}")
        target_link_libraries(${name} PUBLIC ${deps})
        # In a library that reaches nlohmann/json, the sources that never include it compile with
        # the precompiled header without json, apart in NAME_base: GCC would instantiate json's
        # templates again in each of them, most of a second apiece, for nothing.
        tamberlo_reaches_json(${name} json_lib)
        set(base_sources "")
        if(json_lib)
            foreach(source ${sources})
                get_filename_component(path "${source}" ABSOLUTE)
                tamberlo_source_reaches_json("${path}" json_source)
                if(NOT json_source)
                    list(APPEND base_sources ${source})
                endif()
            endforeach()
            list(REMOVE_ITEM sources ${base_sources})
        endif()
        if(base_sources AND sources)
            add_library(${name}_base OBJECT ${base_sources})
            target_include_directories(${name}_base PRIVATE "${CMAKE_SOURCE_DIR}/libs" "${CMAKE_SOURCE_DIR}")
            target_link_libraries(${name}_base PRIVATE ${deps})
            tamberlo_use_pch(${name}_base BASE SIZE_OF ${name})
            target_sources(${name} PRIVATE ${sources} $<TARGET_OBJECTS:${name}_base>)
            tamberlo_use_pch(${name})
        elseif(base_sources)
            target_sources(${name} PRIVATE ${base_sources})
            tamberlo_use_pch(${name} BASE)
        else()
            target_sources(${name} PRIVATE ${sources})
            tamberlo_use_pch(${name})
        endif()
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}/libs" "${CMAKE_SOURCE_DIR}")
        target_link_libraries(${name} INTERFACE tamberlo_options ${arg_DEPS})
    endif()
endfunction()

# tamberlo_test(NAME [NATIVE] [WINDOWS] SOURCES ... [LIBS ...] [CUSTOM_MAIN] [ENV ...])
# A GoogleTest executable, run once by ctest with all its cases. NATIVE tests are portable and run
# in the native preset only; WINDOWS tests run in the windows preset only, under Wine.
function(tamberlo_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NATIVE;WINDOWS;CUSTOM_MAIN" "" "SOURCES;LIBS;ENV")
    if(arg_NATIVE AND TAMBERLO_WINDOWS)
        return()
    endif()
    if(arg_WINDOWS AND NOT TAMBERLO_WINDOWS)
        return()
    endif()
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE tamberlo_options ${arg_LIBS} GTest::gmock)
    if(arg_CUSTOM_MAIN)
    elseif(TAMBERLO_WINDOWS)
        # See tests/support/test_main_win.cpp: the process ends without static destructors.
        if(NOT TARGET tamberlo_test_main_win)
            add_library(tamberlo_test_main_win OBJECT "${CMAKE_SOURCE_DIR}/tests/support/test_main_win.cpp")
            target_link_libraries(tamberlo_test_main_win PRIVATE tamberlo_options GTest::gtest)
        endif()
        target_link_libraries(${name} PRIVATE tamberlo_test_main_win)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    tamberlo_use_pch(${name} TEST)
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/libs" "${CMAKE_SOURCE_DIR}")
    set(report "${TAMBERLO_TEST_RESULTS_DIR}/${name}.xml")
    if(TAMBERLO_WINDOWS)
        # Wine maps the Unix root to drive Z:.
        set(report "Z:${report}")
    endif()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "GTEST_OUTPUT=xml:${report};${arg_ENV}")
endfunction()

# tamberlo_test_timeout(TEST SECONDS): ctest's limit for a test, and a limit a little under it for
# the Windows test programs themselves (tests/support/test_main_win.cpp), so that a program that
# hangs ends itself with the case it was in. Without it they take 570 s, under the preset's 600.
function(tamberlo_test_timeout test seconds)
    math(EXPR own "${seconds} - 20")
    set_property(TEST ${test} PROPERTY TIMEOUT ${seconds})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "TAMBERLO_TEST_TIME_LIMIT=${own}")
endfunction()

# tamberlo_test_in_sessions(TEST SHARDS SESSION SHARD_ENV [SECONDS]): the Windows test program
# TEST as SHARDS ctest tests side by side (the first keeps its name, the others TEST_1, TEST_2 ...),
# each in a Wine session of its own (a prefix copied from the template, its own display and
# wineserver: build/windows/SESSION-N), for cases that show and focus windows, hold keys or cover
# the screen and so never share a desktop. SHARD_ENV is the environment that picks a shard, with
# @SHARD@ and @SHARDS@ in it. Each shard writes a report of its own; SECONDS sets their time limit.
function(tamberlo_test_in_sessions test shards session shard_env)
    math(EXPR last "${shards} - 1")
    foreach(shard RANGE 0 ${last})
        set(name ${test})
        if(shard GREATER 0)
            set(name ${test}_${shard})
            add_test(NAME ${name} COMMAND ${test} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
        endif()
        string(REPLACE "@SHARD@" "${shard}" env "${shard_env}")
        string(REPLACE "@SHARDS@" "${shards}" env "${env}")
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "GTEST_OUTPUT=xml:Z:${TAMBERLO_TEST_RESULTS_DIR}/${name}.xml;${env}"
            ENVIRONMENT_MODIFICATION
                "TAMBERLO_WINE_DIR=set:${CMAKE_BINARY_DIR}/${session}-${shard};WINEPREFIX=unset:;DISPLAY=unset:")
        if(ARGC GREATER 4)
            tamberlo_test_timeout(${name} ${ARGV4})
        endif()
        # The longest programs: started first, so that the short ones fill in beside them.
        set_property(TEST ${name} PROPERTY COST 50)
    endforeach()
endfunction()

# tamberlo_test_in_session(SESSION TEST...): Windows tests that show and focus windows, hold keys or
# change what the whole desktop shares (system cursors, the prefix's system folder) run in the Wine
# session build/windows/SESSION, apart from the shared one: tests of one session run one after
# another, and beside every other test instead of alone.
function(tamberlo_test_in_session session)
    foreach(test IN LISTS ARGN)
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
            "TAMBERLO_WINE_DIR=set:${CMAKE_BINARY_DIR}/${session}" "WINEPREFIX=unset:" "DISPLAY=unset:")
        set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK ${session})
    endforeach()
endfunction()

# tamberlo_program(NAME MANIFEST file SOURCES ... [LIBS ...])
# A Windows GUI program with its application manifest embedded as resource 1.
function(tamberlo_program name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "MANIFEST" "SOURCES;LIBS")
    if(NOT TAMBERLO_WINDOWS)
        return()
    endif()
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${name}_manifest.rc")
    get_filename_component(manifest "${arg_MANIFEST}" ABSOLUTE)
    file(CONFIGURE OUTPUT "${rc}" CONTENT "1 24 \"${manifest}\"\n")
    add_executable(${name} WIN32 ${arg_SOURCES} "${rc}")
    set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${manifest}")
    target_link_libraries(${name} PRIVATE tamberlo_options ${arg_LIBS})
    tamberlo_use_pch(${name})
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/libs" "${CMAKE_SOURCE_DIR}")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
    if(TAMBERLO_SPLIT_DEBUG)
        # Users get the program without its debug sections (Wine and Windows map the whole image);
        # the build folder keeps them in a file the program names by its debug link, so a crash
        # report's addresses still resolve (addr2line -e <program>.exe.debug).
        set(exe "$<TARGET_FILE:${name}>")
        add_custom_command(TARGET ${name} POST_BUILD
            COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "${exe}" "${exe}.debug"
            COMMAND "${CMAKE_STRIP}" --strip-all "${exe}"
            COMMAND "${CMAKE_OBJCOPY}" "--add-gnu-debuglink=${exe}.debug" "${exe}"
            COMMAND "${CMAKE_COMMAND}" "-DOBJDUMP=${CMAKE_OBJDUMP}" "-DFILE=${exe}"
                    -P "${TAMBERLO_CMAKE_DIR}/check-no-debug-sections.cmake"
            WORKING_DIRECTORY "$<TARGET_FILE_DIR:${name}>"
            COMMENT "Splitting the debug information off ${name}"
            VERBATIM)
    endif()
    # The installer's tree: the programs side by side (scripts/release stages it).
    install(TARGETS ${name} RUNTIME DESTINATION .)
endfunction()

# tamberlo_module_library(NAME [DEPS ...] [WINDOWS_DEPS ...] [TEST_LIBS ...] [WINDOWS_TEST_LIBS ...])
# A library made of every source below the current folder, so that several modules can grow in one
# folder without touching its build file:
#   *.cpp                 the library, both targets
#   *_win.cpp, win/*.cpp  the library, Windows only
#   *_test.cpp            NAME_test, a portable test run in the native preset
#   *_win_test.cpp        NAME_win_test, run under Wine in the windows preset
# A subfolder with a CMakeLists.txt of its own is its own target and is left out, and so are
# tools/... and *_main.cpp.
function(tamberlo_module_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPS;WINDOWS_DEPS;TEST_LIBS;WINDOWS_TEST_LIBS")
    file(GLOB_RECURSE all CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
         "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    file(GLOB_RECURSE own_builds CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
         "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
    foreach(build ${own_builds})
        get_filename_component(dir "${build}" DIRECTORY)
        list(FILTER all EXCLUDE REGEX "^${dir}/")
    endforeach()
    set(lib_sources "") 
    set(test_sources "")
    set(win_test_sources "")
    foreach(file ${all})
        if(file MATCHES "(^|/)tools/" OR file MATCHES "_main\\.cpp$")
            continue()
        elseif(file MATCHES "_win_test\\.cpp$")
            list(APPEND win_test_sources ${file})
        elseif(file MATCHES "_test\\.cpp$")
            list(APPEND test_sources ${file})
        elseif(file MATCHES "_win\\.cpp$" OR file MATCHES "(^|/)win/")
            if(TAMBERLO_WINDOWS)
                list(APPEND lib_sources ${file})
            endif()
        else()
            list(APPEND lib_sources ${file})
        endif()
    endforeach()
    tamberlo_library(${name} SOURCES ${lib_sources} DEPS ${arg_DEPS} WINDOWS_DEPS ${arg_WINDOWS_DEPS})
    if(test_sources)
        tamberlo_test(${name}_test NATIVE SOURCES ${test_sources} LIBS ${name} ${arg_TEST_LIBS})
    endif()
    if(win_test_sources)
        tamberlo_test(${name}_win_test WINDOWS SOURCES ${win_test_sources}
                      LIBS ${name} ${arg_TEST_LIBS} ${arg_WINDOWS_TEST_LIBS})
    endif()
endfunction()

# The library targets of ours that exist so far, in dependency order.
function(tamberlo_existing_targets out)
    set(found "")
    foreach(t ${ARGN})
        if(TARGET ${t})
            list(APPEND found ${t})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
