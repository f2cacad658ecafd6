/*
 * Folder reads either raise or fall through to the base class or a stored string, depending on
 * whether Break was called.
 */
#include "support/FakeCommonFolder.h"

#include "base/ssExcept.h"

FakeCommonFolder::FakeCommonFolder(StringView binFolder) : TssCommonFolder(u"") {
  // The base constructor has run by now, so its empty services are withdrawn.
  EndQuiet();
  SetBinFolder(binFolder);
}

void FakeCommonFolder::RaiseWhenBroken(const char16_t* function) const {
  if (FBroken) throw Exception(String(u"共通ＤＬＬの環境が壊れています：") + function);
}

String FakeCommonFolder::GetBinFolder() {
  // Counted before the check, so a read that raises still shows in BinFolderReads.
  ++FReads;
  RaiseWhenBroken(u"QOR_GetBinFolder");
  return TssCommonFolder::GetBinFolder();
}

String FakeCommonFolder::GetDataFolder() {
  RaiseWhenBroken(u"QOR_GetDataFolder");
  return TssCommonFolder::GetDataFolder();
}

String FakeCommonFolder::GetSharedFolder() {
  RaiseWhenBroken(u"QOR_GetSharedFolder");
  return FSharedFolder;
}

ScopedCommonFolder::ScopedCommonFolder(StringView binFolder) {
  FreeCommonFolder();
  FFolder = new FakeCommonFolder(binFolder);
  TssCommonFolder::SetObject(FFolder);
}

ScopedCommonFolder::~ScopedCommonFolder() {
  FreeCommonFolder();
}
