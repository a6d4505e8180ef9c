# Run by ctest (a test include file of tests/CMakeLists.txt): adds the tests of the GoogleTest
# program EXE, listed once per build of it into LIST_FILE.
#   - every suite is one ctest test "Suite.*" that runs all of its cases in one process;
#   - a suite of LONG_SUITES has one ctest test per case, with LONG_PROPERTIES; those of
#     SCREEN_SUITES (whole-program tests drawing on a screen) also hold one of ctest's "screens"
#     resources (the resource file scripts/test gives ctest says how many the machine has);
#   - the suites of SKIP_SUITES (children that other tests start) are not added;
#   - the suites of PRINT_SYSTEM_SUITES start the tests' private print system, of which one runs
#     on a machine at a time: ctest runs them one after another (another suite starting one would
#     wait for the first to end, holding a slot of ctest's meanwhile).
# A sanitized start of the test program costs seconds of processor time (the loader and the
# sanitizers' set-up of a very large program), many times the work of most single cases; one
# process per suite pays it once per suite instead of once per case. A case that leaves the
# process in a state that breaks the next case of its suite is then a fault of that case.
# A ctest test counts as skipped when all of its cases were skipped: tests/test_main.cpp then exits
# with 77 (a suite with some skipped cases passes, one with a failed case fails).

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

file(STRINGS "${LIST_FILE}" lines)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    # A parameterised suite is "Prefix/Suite"; the lists name the suite.
    string(REGEX REPLACE "^.*/" "" bare_suite "${suite}")
    list(FIND SKIP_SUITES "${bare_suite}" skip)
    list(FIND LONG_SUITES "${bare_suite}" long)
    list(FIND PRINT_SYSTEM_SUITES "${bare_suite}" print_system)
    list(FIND SCREEN_SUITES "${bare_suite}" screen)
    set(screen_group "")
    if(NOT screen EQUAL -1)
      set(screen_group RESOURCE_GROUPS screens:1)
    endif()
    set(lock "")
    if(NOT print_system EQUAL -1)
      set(lock RESOURCE_LOCK boothdesk-print-system)
    endif()
    if(NOT skip EQUAL -1)
      set(suite "")
    elseif(long EQUAL -1)
      add_test("${suite}.*" "${EXE}" "--gtest_filter=${suite}.*")
      set_tests_properties("${suite}.*" PROPERTIES WORKING_DIRECTORY "${WORKING_DIR}"
                           SKIP_RETURN_CODE 77 ${SUITE_PROPERTIES} ${lock})
    endif()
  elseif(suite AND NOT long EQUAL -1 AND line MATCHES "^  ([^ ]+)")
    set(name "${suite}.${CMAKE_MATCH_1}")
    add_test("${name}" "${EXE}" "--gtest_filter=${name}")
    set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${WORKING_DIR}"
                         SKIP_RETURN_CODE 77 ${LONG_PROPERTIES} ${screen_group} ${lock})
  endif()
endforeach()
