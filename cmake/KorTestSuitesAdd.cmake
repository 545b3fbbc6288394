# Run by CTest (through the include file that kor_discover_test_suites writes) when
# the test binary is newer than the list it made last time: asks the binary for its
# tests and writes one CTest test per GoogleTest suite into CTEST_FILE, each running
# that suite's tests in one process (--gtest_filter=<suite>.*).
# Input: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_PROPERTIES, TEST_WEIGHT,
# TEST_DISCOVERY_TIMEOUT, CTEST_FILE.

function(kor_test_suites_write)
    if(NOT EXISTS "${TEST_EXECUTABLE}")
        message(FATAL_ERROR "Test binary not found: ${TEST_EXECUTABLE}")
    endif()
    execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                    TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
                    OUTPUT_VARIABLE output RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}")
    endif()

    # Suite lines start in the first column and end in '.', optionally followed by
    # "  # TypeParam = ..."; test lines are indented. No suite name holds '[', ']' or ';'.
    string(REPLACE "\n" ";" lines "${output}")
    set(properties "")
    foreach(p IN LISTS TEST_PROPERTIES)
        string(APPEND properties " [==[${p}]==]")
    endforeach()
    set(suites "")
    set(suite "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
            set(suite "${CMAKE_MATCH_1}")
            list(APPEND suites "${suite}")
            set(tests_${suite} 0)
        elseif(line MATCHES "^  ")
            if(suite STREQUAL "")
                message(FATAL_ERROR "Test listed before its suite in ${TEST_EXECUTABLE}: ${line}")
            endif()
            math(EXPR tests_${suite} "${tests_${suite}} + 1")
        elseif(NOT line STREQUAL "" AND NOT line MATCHES "^Running main\\(\\)")
            message(FATAL_ERROR "Unexpected line in the test list of ${TEST_EXECUTABLE}: ${line}")
        endif()
    endforeach()
    if(NOT suites)
        message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test")
    endif()

    # Until CTest has timed a run (a clean build has not), it starts the tests of
    # highest COST first: the suite's test count times the binary's weight, so that
    # the long suites do not start last and leave one core working alone.
    set(script "")
    foreach(suite IN LISTS suites)
        math(EXPR cost "${tests_${suite}} * ${TEST_WEIGHT}")
        string(APPEND script "add_test([==[${suite}]==] \"${TEST_EXECUTABLE}\" \"--gtest_filter=${suite}.*\")\n"
               "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY \"${TEST_WORKING_DIR}\" "
               "COST ${cost}${properties})\n")
    endforeach()
    file(WRITE "${CTEST_FILE}" "${script}")
endfunction()

kor_test_suites_write()
