# Run by ctest (a test include file of tests/CMakeLists.txt): adds the tests of the GoogleTest
# program EXE, listed once per build of it into LIST_FILE.
#   - every suite is one ctest test "Suite.*" that runs all of its cases in one process;
#   - a suite of LONG_SUITES has one ctest test per case, with LONG_PROPERTIES;
#   - the suites of SKIP_SUITES (children that other tests start) are not added.
# A sanitized start of the test program costs seconds of processor time (the loader and the
# sanitizers' set-up of a very large program), many times the work of most single cases; one
# process per suite pays it once per suite instead of once per case. A case that leaves the
# process in a state that breaks the next case of its suite is then a fault of that case.
# A ctest test counts as skipped when none of its cases ran to a pass: GoogleTest's summary then
# reads "[  PASSED  ] 0 tests." (a suite with some skipped cases passes).

if(NOT EXISTS "${EXE}")
  add_test(boothdesk_tests_NOT_BUILT boothdesk_tests_NOT_BUILT)
  return()
endif()
if(NOT EXISTS "${LIST_FILE}" OR NOT "${LIST_FILE}" IS_NEWER_THAN "${EXE}")
  execute_process(COMMAND "${EXE}" --gtest_list_tests WORKING_DIRECTORY "${WORKING_DIR}" TIMEOUT 120
                  OUTPUT_VARIABLE listed RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${listed}")
  endif()
  file(WRITE "${LIST_FILE}" "${listed}")
endif()

set(skipped_run [==[\[  PASSED  \] 0 tests\.]==])
file(STRINGS "${LIST_FILE}" lines)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    # A parameterised suite is "Prefix/Suite"; the lists name the suite.
    string(REGEX REPLACE "^.*/" "" bare_suite "${suite}")
    list(FIND SKIP_SUITES "${bare_suite}" skip)
    list(FIND LONG_SUITES "${bare_suite}" long)
    if(NOT skip EQUAL -1)
      set(suite "")
    elseif(long EQUAL -1)
      add_test("${suite}.*" "${EXE}" "--gtest_filter=${suite}.*")
      set_tests_properties("${suite}.*" PROPERTIES WORKING_DIRECTORY "${WORKING_DIR}"
                           SKIP_REGULAR_EXPRESSION "${skipped_run}" ${SUITE_PROPERTIES})
    endif()
  elseif(suite AND NOT long EQUAL -1 AND line MATCHES "^  ([^ ]+)")
    set(name "${suite}.${CMAKE_MATCH_1}")
    add_test("${name}" "${EXE}" "--gtest_filter=${name}")
    set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${WORKING_DIR}"
                         SKIP_REGULAR_EXPRESSION "${skipped_run}" ${LONG_PROPERTIES})
  endif()
endforeach()
