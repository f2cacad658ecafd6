// How the family's stand-in libraries export their functions: undecorated C names with the
// Windows calling convention on Windows, visible symbols of a shared object elsewhere.
#pragma once

#ifdef _WIN32
#include <windows.h>
#define QOR_EXPORT extern "C"
#define QOR_API WINAPI
#else
#define QOR_EXPORT extern "C" __attribute__((visibility("default")))
#define QOR_API
#endif
