// Loading a library of the product family from the family's binary folder.
#pragma once

#include "base/ssText.h"
#include "platform/Library.h"
#include "platform/Seam.h"

// The library from the binary folder of the common folders, else by its plain name; 0 when
// neither loads. The caller releases the handle. An exception of the common-folder service
// passes on.
platform::LibHandle LoadBinFolderLibrary(StringView FileName);

// The same library held by an owner that releases it on every way out of the caller.
inline platform::UniqueLibrary BinFolderLibrary(StringView FileName) {
  return platform::UniqueLibrary(platform::Get<platform::ILibrary>(),
                                 LoadBinFolderLibrary(FileName));
}
