// Checks shared by the backend tests of both platforms: with the family's "Family.DLL" (a copy of
// the folder library that lacks "QOR_GetTempFolder") in the binary folder, both library loaders
// find that copy and not the full library placed beside the test program.
#pragma once

#include <gtest/gtest.h>

#include "env/ssDll.h"
#include "env/ssLoadLib.h"
#include "platform/Library.h"

inline void ExpectFamilyLibraryFromBinFolder() {
  platform::ILibrary& library = platform::ILibrary::Native();
  const platform::LibHandle handle = LoadBinFolderLibrary(u"family.dll");
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(library.GetProc(handle, "QOR_GetTempFolder"), nullptr);
  EXPECT_NE(library.GetProc(handle, "QOR_GetBinFolder"), nullptr);
  library.Free(handle);

  TssDll dll(nullptr);
  dll.SetDllName(u"Family.DLL");
  ASSERT_TRUE(dll.Load());
  EXPECT_NE(dll.GetFuncAddress(u"QOR_GetBinFolder"), nullptr);
  EXPECT_EQ(dll.GetFuncAddress("QOR_GetTempFolder"), nullptr);
  EXPECT_TRUE(dll.isLoadErr());
}
