# Run by CTest when it starts (see GTestCases.cmake): lists the cases of one GoogleTest program
# and adds a test for each that reports the case's result in the program's last run. The list is
# kept beside the results (a Windows program's made again only when the program changes).
if(NOT EXISTS "${DR4_CASES_PROGRAM}")
  return()  # not built: the run itself says so
endif()
set(list_file "${DR4_CASES_RESULTS}.cases")
execute_process(
  COMMAND ${DR4_CASES_RUNNER} --list "${list_file}" "${DR4_CASES_PROGRAM}" -- ${DR4_CASES_EMULATOR}
          "${DR4_CASES_PROGRAM}" ${DR4_CASES_ARGS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${list_file}")
  return()  # the program cannot list its cases; its run fails and says why
endif()
file(STRINGS "${list_file}" cases)
# Each case prints the result file its program's run wrote (tests/support/gtest_run.py) and
# passes when that says so: a program start per case of no more than cat, as there are thousands.
foreach(case IN LISTS cases)
  string(REPLACE "/" "%" file_name "${case}")
  add_test("${DR4_CASES_NAME}.${case}" cat "${DR4_CASES_RESULTS}/${file_name}.result")
  set_tests_properties("${DR4_CASES_NAME}.${case}" PROPERTIES
                       FIXTURES_REQUIRED "${DR4_CASES_NAME}.run"
                       PASS_REGULAR_EXPRESSION "^passed\n" SKIP_REGULAR_EXPRESSION "^skipped")
endforeach()
