# Registers one test per test suite of a test program: the suite's tests run together, in one
# process. A process of its own for every test would pay the sanitizers' start and exit, and a
# window test's first window, once per test rather than once per suite.
#
# Run after the program is built:
#   cmake -D TEST_EXECUTABLE=<program> -D CTEST_FILE=<file> -D PYTHON3=<python> -D TIMEOUT=<s> -P AddTestSuites.cmake
# <file> is what ctest includes: one add_test per suite, named after it.

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# Only the suite lines matter; a parameter's comment on a test line may hold ";" of its own.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  # A suite's line starts at the margin and ends its name with "." (a typed suite's comment may
  # follow); its tests' lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_|/DISABLED_")
      continue()
    endif()
    string(APPEND content
      "add_test([=[${suite}]=] [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=])\n"
      "set_tests_properties([=[${suite}]=] PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen"
      " ENVIRONMENT_MODIFICATION [=[PYTHON3=set:${PYTHON3}]=] TIMEOUT ${TIMEOUT})\n")
  endif()
endforeach()
if(content STREQUAL "")
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite")
endif()
file(WRITE "${CTEST_FILE}" "${content}")
