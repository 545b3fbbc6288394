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
    kor_test_batches(${target} sources ${sources})
    add_executable(${target} ${sources})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/Sources ${CMAKE_SOURCE_DIR}/Tests)
    target_link_libraries(${target} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    kor_test_build_options(${target})
    kor_discover_test_suites(${target} WEIGHT ${T_WEIGHT} PROPERTIES TIMEOUT 1500
                             ENVIRONMENT "KOR_TEST_DATA=${CMAKE_SOURCE_DIR}/Tests/Data")
endfunction()

# Test sources compiled in batches (kor_test_batches): on by default, so that a
# name two test files of one folder both define shows in every build, not in CI only.
option(KOR_TEST_BATCHES "Compile the test binaries' sources a few files of one folder at a time" ON)
# 24: a folder of up to 24 files is one batch, a larger one two or more of equal
# shares, which the two jobs of a small machine can compile side by side.
set(KOR_TEST_BATCH_SIZE 24 CACHE STRING "Most test files compiled together in one batch")

# kor_test_batches(<target> <out-var> source...)
# Sets <out-var> to the sources to compile for the test binary <target>: with
# KOR_TEST_BATCHES, the files below Tests grouped by folder, at most
# KOR_TEST_BATCH_SIZE (in equal shares) in one generated file that includes them.
# Compiled without optimisation, a test file's time goes mostly into generating
# the inline functions and templates of the headers it uses (GoogleTest's, the
# layers' classes, the standard containers), the same in every file of a folder:
# a batch generates them once. The checks are the same: every test is compiled
# with the same options under the same sanitizers, and a failure names its own
# file and line. The files of a batch share one translation unit, so names at
# file scope (in an anonymous namespace too) must differ between them; a clash
# fails the build here, as it would in CI. A batch names its files by their path
# below Tests (found through the include path), never by an absolute one, so that
# its text is the same in every clone and the compiler cache serves it there too.
function(kor_test_batches target out_var)
    set(sources ${ARGN})
    if(NOT KOR_TEST_BATCHES)
        set(${out_var} ${sources} PARENT_SCOPE)
        return()
    endif()
    set(tests_dir ${CMAKE_SOURCE_DIR}/Tests)
    set(batch_dir ${CMAKE_CURRENT_BINARY_DIR}/kor_test_batches/${target})
    set(kept "")
    set(folders "")
    foreach(src IN LISTS sources)
        cmake_path(IS_PREFIX tests_dir "${src}" NORMALIZE below_tests)
        if(NOT below_tests)
            list(APPEND kept ${src})
            continue()
        endif()
        cmake_path(RELATIVE_PATH src BASE_DIRECTORY ${tests_dir} OUTPUT_VARIABLE rel)
        # Included through the Tests folder on the include path: Sources, ahead
        # of it, must not hold a file of the same relative name.
        if(EXISTS ${CMAKE_SOURCE_DIR}/Sources/${rel})
            message(FATAL_ERROR "kor_test_batches: Sources/${rel} would hide Tests/${rel}")
        endif()
        cmake_path(GET rel PARENT_PATH folder)
        string(MAKE_C_IDENTIFIER "${folder}" key)
        if(NOT key IN_LIST folders)
            list(APPEND folders ${key})
            set(files_${key} "")
        endif()
        list(APPEND files_${key} ${rel})
    endforeach()
    set(batches "")
    foreach(key IN LISTS folders)
        list(LENGTH files_${key} count)
        # ceil(count / size) batches, the files shared out evenly in their order.
        math(EXPR batch_count "(${count} + ${KOR_TEST_BATCH_SIZE} - 1) / ${KOR_TEST_BATCH_SIZE}")
        math(EXPR last "${batch_count} - 1")
        foreach(b RANGE ${last})
            math(EXPR first "${b} * ${count} / ${batch_count}")
            math(EXPR end "(${b} + 1) * ${count} / ${batch_count}")
            math(EXPR length "${end} - ${first}")
            list(SUBLIST files_${key} ${first} ${length} members)
            set(content "// Generated by kor_test_batches (cmake/KorLayers.cmake): one batch of ${target}.\n")
            foreach(rel IN LISTS members)
                string(APPEND content "#include \"${rel}\"\n")
            endforeach()
            set(batch ${batch_dir}/${key}_${b}.cpp)
            # Written only when it changes, so that configuring again rebuilds nothing.
            file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
            # GCC takes the included test files for headers and warns of each test
            # class outside a file's anonymous namespace that derives from a fixture
            # inside it; within a test file that is as sound as it is unbatched.
            set_source_files_properties(${batch} PROPERTIES
                COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
            list(APPEND batches ${batch})
        endforeach()
    endforeach()
    set(${out_var} ${batches} ${kept} PARENT_SCOPE)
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
