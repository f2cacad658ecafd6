/*
 * Picks the Wine prefix folder from the environment, an empty variable counting as unset.
 */
#include "platform/posix/WinePrefix.h"

#include <cstdlib>

namespace platform::posix {

std::filesystem::path WinePrefixDir() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
  const char* home = std::getenv("HOME");
  // Without HOME this is ./.wine, relative to the working directory.
  return std::filesystem::path(home && *home ? home : ".") / ".wine";
}

}  // namespace platform::posix
