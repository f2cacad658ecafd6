/*
 * Tries the full path in the binary folder first, then the plain name, which leaves the search to
 * the system.
 */
#include "env/ssLoadLib.h"

#include "env/ssComFolder.h"
#include "platform/Seam.h"

platform::LibHandle LoadBinFolderLibrary(StringView FileName) {
  platform::ILibrary& library = platform::Get<platform::ILibrary>();
  const platform::LibHandle handle =
      library.Load(CommonFolder()->BinFolder() + u"\\" + String(FileName));
  return handle != 0 ? handle : library.Load(FileName);
}
