# The registry file reader, the code page 932 conversion and the version value parser.
dr4_fuzz_target(system_reg_fuzz ${CMAKE_CURRENT_LIST_DIR}/SystemReg_fuzz.cpp READERS
  SEEDS ${PROJECT_SOURCE_DIR}/tests/fixtures/registry OPTIONS ${DR4_FUZZ_QUICK_FIRST})
dr4_fuzz_target(codepage_fuzz ${CMAKE_CURRENT_LIST_DIR}/CodePage_fuzz.cpp
  SEEDS ${PROJECT_SOURCE_DIR}/tests/fixtures/profile)
dr4_fuzz_target(version_fuzz ${CMAKE_CURRENT_LIST_DIR}/Version_fuzz.cpp
  SEEDS ${PROJECT_SOURCE_DIR}/tests/fixtures/version)
target_link_libraries(version_fuzz PRIVATE dr4_units)
# The records of the legacy system-information file.
dr4_fuzz_target(sysinfo_records_fuzz ${CMAKE_CURRENT_LIST_DIR}/sysinfo_records_fuzz.cpp)
target_link_libraries(sysinfo_records_fuzz PRIVATE dr4_units)
