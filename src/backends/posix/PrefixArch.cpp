#include "posix/PrefixArch.h"

#include <fstream>
#include <string>

#include "posix/WinePrefix.h"

namespace platform::posix {

bool PrefixIsWin64() {
  // The architecture line comes before the first key; the rest of the file is not read.
  std::ifstream file(WinePrefixDir() / "system.reg");
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("[")) break;
    if (line.starts_with("#arch=")) return line == "#arch=win64";
  }
  return false;
}

}  // namespace platform::posix
