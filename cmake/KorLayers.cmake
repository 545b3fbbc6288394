# The standard headers most of the code includes, precompiled once per target
# (kor_precompile_common_headers): parsing them was about half of compiling a
# source file of the layers at -O2, and most of it without optimisation.
set(KOR_COMMON_STD_HEADERS <algorithm> <array> <atomic> <cmath> <condition_variable> <cstdint> <cstdio>
    <cstdlib> <cstring> <deque> <functional> <map> <memory> <mutex> <string> <string_view>
    <unordered_map> <utility> <vector>)

# kor_precompile_common_headers(<target> [header...])
# Precompiles the common standard headers, and the headers given, for <target>'s
# sources; it changes nothing in the code made, only the time spent parsing.
function(kor_precompile_common_headers target)
    target_precompile_headers(${target} PRIVATE ${KOR_COMMON_STD_HEADERS} ${ARGN})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # Without its time stamp a precompiled header can be taken from the compiler
        # cache like any object.
        target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
endfunction()

# kor_add_layer(<target> <dir> [SHARED] [EXCLUDE_DIRS dir...] [DEPS target...])
# Builds every .cpp below <dir> (minus the excluded folders) into one static library,
# or a shared one with SHARED. A layer that has no sources yet becomes an interface
# library so that the layers above can already name it.
function(kor_add_layer target dir)
    cmake_parse_arguments(L "SHARED" "" "EXCLUDE_DIRS;DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    foreach(ex IN LISTS L_EXCLUDE_DIRS)
        list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${ex}/")
    endforeach()
    if(sources)
        if(L_SHARED)
            add_library(${target} SHARED ${sources})
        else()
            add_library(${target} STATIC ${sources})
        endif()
        target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/Sources)
        target_link_libraries(${target} PUBLIC ${L_DEPS})
        list(LENGTH sources count)
        if(count GREATER_EQUAL 8)
            kor_precompile_common_headers(${target})
        endif()
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/Sources)
        target_link_libraries(${target} INTERFACE ${L_DEPS})
    endif()
endfunction()

# kor_add_test_suite(<target> <dir> [WEIGHT n] [DEPS target...] [SUPPORT name...])
# One GoogleTest binary per layer, every .cpp below Tests/<dir> (its sub-folders
# mirror those of Sources), registered with CTest. SUPPORT names the shared test
# helpers with a source file of their own, Tests/Support/<name>.cpp, that the
# suite uses. WEIGHT (default 1) tells CTest how long this binary's tests run
# compared with the others' (see kor_discover_test_suites).
function(kor_add_test_suite target dir)
    cmake_parse_arguments(T "" "WEIGHT" "DEPS;SUPPORT" ${ARGN})
    if(NOT T_WEIGHT)
        set(T_WEIGHT 1)
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Tests/${dir}/*.cpp)
    if(NOT sources)
        return()
    endif()
    foreach(helper IN LISTS T_SUPPORT)
        list(APPEND sources ${CMAKE_SOURCE_DIR}/Tests/Support/${helper}.cpp)
    endforeach()
    add_executable(${target} ${sources})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/Sources ${CMAKE_SOURCE_DIR}/Tests)
    target_link_libraries(${target} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    kor_test_build_options(${target})
    kor_discover_test_suites(${target} WEIGHT ${T_WEIGHT} PROPERTIES TIMEOUT 1500
                             ENVIRONMENT "KOR_TEST_DATA=${CMAKE_SOURCE_DIR}/Tests/Data")
endfunction()

# kor_test_build_options(<target>)
# How a test binary's sources (its .cpp files below Tests, the support code among
# them) are compiled: without optimisation, and with GoogleTest and the common
# standard headers precompiled once for the binary. They are
# most of a build's compile time (GoogleTest's macros and templates) and little of a
# test run's time, which is spent in the libraries under test, compiled with the
# product's flags. Numbers come out the same: on x86-64 the arithmetic is SSE at
# every level, and -ffp-contract=off holds.
function(kor_test_build_options target)
    target_compile_options(${target} PRIVATE -O0)
    kor_precompile_common_headers(${target} <gtest/gtest.h>)
endfunction()

# kor_test_paths(<target> NAME path [NAME path ...])
# Paths the test binary <target> reads when it runs (kortest::buildPath,
# Tests/Support/BuildPaths.h): written into "<binary>.paths" beside it, one
# "NAME=path" a line, generator expressions allowed. Not compile definitions: an
# absolute path on the command line differs between clones, and the compiler cache
# would then miss every file of the binary in a second clone.
function(kor_test_paths target)
    set(pairs ${ARGN})
    list(LENGTH pairs count)
    math(EXPR odd "${count} % 2")
    if(count EQUAL 0 OR odd)
        message(FATAL_ERROR "kor_test_paths(${target}): give NAME path pairs")
    endif()
    while(pairs)
        list(POP_FRONT pairs name value)
        set_property(TARGET ${target} APPEND PROPERTY KOR_TEST_PATHS "${name}=${value}")
    endwhile()
    get_property(written TARGET ${target} PROPERTY KOR_TEST_PATHS_WRITTEN)
    if(NOT written)
        # Evaluated when the build files are written, so later calls still count.
        file(GENERATE OUTPUT "$<TARGET_FILE:${target}>.paths"
             CONTENT "$<JOIN:$<GENEX_EVAL:$<TARGET_PROPERTY:${target},KOR_TEST_PATHS>>,\n>\n")
        set_property(TARGET ${target} PROPERTY KOR_TEST_PATHS_WRITTEN TRUE)
    endif()
endfunction()

# kor_discover_test_suites(<target> [WEIGHT n] [PROPERTIES name value...])
# Registers one CTest test per GoogleTest suite of the test binary <target>, named
# after the suite and running all of its tests in one process
# (`ctest -R '^CString$'`; one test alone: the binary with --gtest_filter). One
# process per suite rather than per test: under the sanitizers a test binary takes
# a good part of a second to start, which per test was about half of the sanitizer
# suite's time. The list is made when CTest runs, from the binary itself
# (cmake/KorTestSuitesAdd.cmake), and again whenever the binary is newer. Until
# CTest has timed the tests, it starts first those of highest cost: a suite's
# test count times WEIGHT (default 1), the binary's guess of a test's length.
set(KOR_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KorTestSuitesAdd.cmake)
function(kor_discover_test_suites target)
    cmake_parse_arguments(D "" "WEIGHT" "PROPERTIES" ${ARGN})
    if(NOT D_WEIGHT)
        set(D_WEIGHT 1)
    endif()
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
    set(list_file "${base}_tests.cmake")
    file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  if(NOT EXISTS [==[${list_file}]==] OR
     NOT [==[${list_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR
     NOT [==[${list_file}]==] IS_NEWER_THAN [==[${KOR_TEST_SUITES_SCRIPT}]==] OR
     NOT [==[${list_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    set(TEST_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])
    set(TEST_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
    set(TEST_PROPERTIES [==[${D_PROPERTIES}]==])
    set(TEST_WEIGHT ${D_WEIGHT})
    set(TEST_DISCOVERY_TIMEOUT 60)
    set(CTEST_FILE [==[${list_file}]==])
    include([==[${KOR_TEST_SUITES_SCRIPT}]==])
  endif()
  include([==[${list_file}]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
