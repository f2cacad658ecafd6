// A variable of the process environment for the family's stand-in libraries (on Windows the
// system's, which the C library's copy does not follow); false when it is not set.
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

inline bool ReadVariable(const char* name, std::string& value) {
#ifdef _WIN32
  char buffer[1024];
  const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return false;
  value.assign(buffer, length);
  return true;
#else
  const char* text = std::getenv(name);
  if (!text) return false;
  value = text;
  return true;
#endif
}
