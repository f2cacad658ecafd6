// Joining a folder and a file name, with validation of the folder.
#pragma once

#include "base/ssText.h"

// An empty folder gives the name alone. A folder holding a control character (U+0000 to U+001F)
// or one of " < > | raises EArgumentException "パスに無効な文字が含まれています". A folder ending
// in
// \, / or : gives folder + name; any other gives folder + "\" + name.
String PathCombine(StringView Folder, StringView FileName);
