# Reproducible Windows builds: the same sources give the same bytes in any folder and at any time,
# so that anyone can check that a program was built from the sources it claims, and allow-lists
# that pin a hash see one program per release.
#
# - Paths: the source folder becomes "." and the build folder "build" in the objects, the debug
#   information and __FILE__ (run gdb from a checkout of the release's commit to see the sources).
# - Time: every PE time stamp (the image header, the export directory, the debug file's header)
#   is SOURCE_DATE_EPOCH, which binutils' linker and objcopy read: taken from the environment when
#   set, else from the last commit when the tree holds nothing uncommitted, else 0 (no time).
# - Checksum: the PE CheckSum is set from the final bytes (scripts/pe-checksum) after the last
#   step that changes them.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(DR4_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(DR4_SOURCE_DATE_EPOCH 0)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} RESULT_VARIABLE git_status
                    OUTPUT_VARIABLE git_changes ERROR_QUIET)
    if(git_status EQUAL 0 AND git_changes STREQUAL "")
      execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                      OUTPUT_VARIABLE DR4_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
  endif()
endif()
if(NOT DR4_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970, not '${DR4_SOURCE_DATE_EPOCH}'")
endif()

# The build folder lies below the source folder in the usual layout: its map comes last, so that
# it wins (GCC takes the last map that matches).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)

# The linker, and every objcopy of an image, see the time.
set(dr4_with_epoch ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${DR4_SOURCE_DATE_EPOCH})
set(CMAKE_C_LINKER_LAUNCHER ${dr4_with_epoch})
set(CMAKE_CXX_LINKER_LAUNCHER ${dr4_with_epoch})
set(DR4_OBJCOPY ${dr4_with_epoch} ${CMAKE_OBJCOPY})

# The system's Python, not a version manager's shim (which costs half a second a start).
find_program(DR4_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(DR4_PYTHON3 python3 REQUIRED)
set(DR4_PE_CHECKSUM ${DR4_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/pe-checksum)

