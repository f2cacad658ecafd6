# MinGW-w64 with POSIX threads (std::thread and friends), static runtime.
set(CMAKE_C_COMPILER ${DR4_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DR4_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DR4_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${DR4_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Windows programs (tests, probes) run under Wine in the project's test prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
