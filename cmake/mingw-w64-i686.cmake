# Windows 32-bit: the shipped tool. Its tests run under wine64, which hands a 32-bit program to the
# 32-bit Wine (run by the qemu-i386 emulator here, since this kernel executes no 32-bit code).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DR4_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
