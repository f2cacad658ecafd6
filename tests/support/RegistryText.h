// Texts of Wine's registry files, as tests write them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/ssText.h"

namespace testsupport {

inline constexpr char kHeader64[] =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";
inline constexpr char kHeader32[] =
    "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n";

inline std::vector<uint8_t> Utf16(StringView text, bool terminated = true) {
  std::vector<uint8_t> data;
  for (char16_t c : text) {
    data.push_back(static_cast<uint8_t>(c & 0xFF));
    data.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (terminated) data.insert(data.end(), {0, 0});
  return data;
}

// "hex(6):" data of a link target, as Wine writes it.
inline std::string LinkTarget(std::string_view path) {
  std::string hex = "hex(6):";
  char byte[8];
  for (char c : path) {
    snprintf(byte, sizeof byte, "%s%02x,00", hex.size() > 7 ? "," : "", static_cast<unsigned>(c));
    hex += byte;
  }
  return hex;
}

}  // namespace testsupport
