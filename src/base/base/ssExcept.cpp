/*
 * Converts the message to UTF-8 lazily; failure yields a fixed text.
 */
#include "base/ssExcept.h"

const char* Exception::what() const noexcept {
  try {
    if (FUtf8.empty()) FUtf8 = StringToUtf8(FMessage);
  } catch (...) {
    return "exception";
  }
  return FUtf8.c_str();
}
