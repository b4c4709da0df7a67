# Run after a test program is built (cmake -P, see q3v_test): lists the program's tests and writes
# SUITES_FILE with one CTest entry per test suite, named "Suite.*" and running the program with that
# filter, so that the tests of a suite share one process. A failing entry's output names each failing test
# by its full name ("[  FAILED  ] Suite.Test"). Every entry runs OpenAL on its null output (ALSOFT_DRIVERS). The
# entries' time limit only ends a hung suite: a suite of several sanitized player runs takes minutes on a loaded
# two-core machine.
#   TEST_EXECUTABLE   the program
#   TEST_WORKING_DIR  the folder its tests run in
#   SUITES_FILE       the CTest script to write
#   SUITE_COST        the entries' CTest cost (empty: none, CTest's own)
#   SUITE_TIMEOUT     the entries' time limit in seconds (Q3V_TEST_TIMEOUT), which also bounds the listing
cmake_policy(VERSION 3.22)
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${SUITE_TIMEOUT}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}${errors}")
endif()

string(REPLACE ";" "," output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(script "")
set(count 0)
set(cost "")
if(NOT SUITE_COST STREQUAL "")
  set(cost " COST ${SUITE_COST}")
endif()
foreach(line IN LISTS lines)
  # A suite's line is its name and a '.', with a comment after typed suites; its tests' lines are indented.
  if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( +#.*)?$")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  # Disabled suites are not run (their disabled tests within other suites are skipped by the filter).
  if(suite MATCHES "(^|/)DISABLED_")
    continue()
  endif()
  string(APPEND script
    "add_test([==[${suite}.*]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}.*]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
    " TIMEOUT ${SUITE_TIMEOUT} ENVIRONMENT ALSOFT_DRIVERS=null${cost})\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite:\n${output}")
endif()
file(WRITE "${SUITES_FILE}" "${script}")
