#include "support/FakeCommonFolder.h"

#include "common/ssExcept.h"

FakeCommonFolder::FakeCommonFolder(StringView binFolder) : TssCommonFolder(u"") {
  EndQuiet();
  SetBinFolder(binFolder);
}

String FakeCommonFolder::GetBinFolder() {
  ++FReads;
  if (FBroken) throw Exception(u"共通ＤＬＬの環境が壊れています：QOR_GetBinFolder");
  return TssCommonFolder::GetBinFolder();
}

ScopedCommonFolder::ScopedCommonFolder(StringView binFolder) {
  FreeCommonFolder();
  FFolder = new FakeCommonFolder(binFolder);
  TssCommonFolder::SetObject(FFolder);
}

ScopedCommonFolder::~ScopedCommonFolder() {
  FreeCommonFolder();
}
