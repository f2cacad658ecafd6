#include "posix/PrefixArch.h"

#include <fcntl.h>

#include <string>

#include "posix/UnixFile.h"
#include "posix/WinePrefix.h"

namespace platform::posix {

bool PrefixIsWin64() {
  // The architecture line comes before the first key; the rest of the file is not read.
  const FileDescriptor file = OpenFile(WinePrefixDir() / "system.reg", O_RDONLY | O_CLOEXEC);
  if (!file.valid()) return false;
  LineReader lines(file.get());
  std::string line;
  while (lines.Next(line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("[")) break;
    if (line.starts_with("#arch=")) return line == "#arch=win64";
  }
  return false;
}

}  // namespace platform::posix
