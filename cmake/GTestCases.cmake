# dr4_add_gtest(<name> <target> [ARGS <arg>...] [PROPERTIES <property> <value>...])
#
# A GoogleTest program as CTest tests: <name> runs the whole program once (a Windows program
# starts under Wine, and under the 32-bit emulator for the win32 build, so one start per case
# would cost minutes), and every case of it is a test of its own, <name>.<Suite>.<Case>, which
# passes, fails with the case's failure messages, or is skipped, as the case did in that run. A
# run that ends before its report is written (a crash, a sanitizer at exit) fails <name>, and its
# cases are not run. The cases are listed when CTest starts (through the emulator for a Windows
# program), once for each build of the program.
set(DR4_GTEST_RUN ${CMAKE_CURRENT_LIST_DIR}/../tests/support/gtest_run.py)
set(DR4_GTEST_LIST ${CMAKE_CURRENT_LIST_DIR}/GTestList.cmake)
# The system's interpreter first: a version manager's shim in PATH costs half a second a start, and
# every GoogleTest program starts the runner.
find_program(DR4_PYTHON python3 HINTS /usr/bin REQUIRED)

function(dr4_add_gtest name target)
  cmake_parse_arguments(PARSE_ARGV 2 GT "" "" "ARGS;PROPERTIES")
  set(results ${CMAKE_BINARY_DIR}/gtest-results/${name})
  set(report ${CMAKE_BINARY_DIR}/gtest-reports/${name}.xml)
  set(emulator "")
  set(windows "")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
    set(windows --windows)
  endif()
  add_test(NAME ${name}
           COMMAND ${DR4_PYTHON} ${DR4_GTEST_RUN} ${windows} ${results} ${report} --
                   ${emulator} $<TARGET_FILE:${target}> ${GT_ARGS})
  set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${name}.run SKIP_RETURN_CODE 77
                                          ${GT_PROPERTIES})

  # The cases, added by a script that CTest runs when it starts.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_cases.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(DR4_CASES_NAME [==[${name}]==])
set(DR4_CASES_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(DR4_CASES_EMULATOR [==[${emulator}]==])
set(DR4_CASES_ARGS [==[${GT_ARGS}]==])
set(DR4_CASES_RESULTS [==[${results}]==])
set(DR4_CASES_RUNNER [==[${DR4_PYTHON};${DR4_GTEST_RUN}]==])
include([==[${DR4_GTEST_LIST}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
