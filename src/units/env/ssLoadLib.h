// Loading a library of the product family from the family's binary folder.
#pragma once

#include "base/ssText.h"
#include "platform/Library.h"

// The library from the binary folder of the common folders, else by its plain name; 0 when
// neither loads. The caller releases the handle. An exception of the common-folder service
// passes on.
platform::LibHandle LoadBinFolderLibrary(StringView FileName);
