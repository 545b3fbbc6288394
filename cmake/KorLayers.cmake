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
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/Sources)
        target_link_libraries(${target} INTERFACE ${L_DEPS})
    endif()
endfunction()

# kor_add_test_suite(<target> <dir> [DEPS target...] [SUPPORT name...])
# One GoogleTest binary per layer, every .cpp below Tests/<dir> (its sub-folders
# mirror those of Sources), registered with CTest. SUPPORT names the shared test
# helpers with a source file of their own, Tests/Support/<name>.cpp, that the
# suite uses.
function(kor_add_test_suite target dir)
    cmake_parse_arguments(T "" "" "DEPS;SUPPORT" ${ARGN})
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
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300 ENVIRONMENT "KOR_TEST_DATA=${CMAKE_SOURCE_DIR}/Tests/Data")
endfunction()
