#include "vcl/IniFiles.h"

#include "base/ssExcept.h"
#include "platform/Profile.h"
#include "platform/Seam.h"

namespace {

platform::IProfile& Profile() {
  return platform::Get<platform::IProfile>();
}

}  // namespace

TIniFile::TIniFile(String FileName) : FFileName(std::move(FileName)) {}

TIniFile::~TIniFile() {
  try {
    UpdateFile();
  } catch (...) {
    // Releasing never fails; the flush result is ignored.
  }
}

void TIniFile::ReadSections(TNameList& Strings) {
  Strings = Profile().SectionNames(FFileName);
}

String TIniFile::ReadString(StringView Section, StringView Ident, StringView Default) {
  return Profile().ReadString(FFileName, Section, Ident, Default);
}

void TIniFile::WriteString(StringView Section, StringView Ident, StringView Value) {
  if (!Profile().WriteString(FFileName, Section, Ident, Value)) {
    throw EIniFileException(Format(SIniFileWriteError, {FFileName}));
  }
}

void TIniFile::UpdateFile() {
  // UpdateFile reports nothing: a failed flush leaves the file as the last write left it.
  static_cast<void>(Profile().Flush(FFileName));
}

bool TIniFile::CommitWrites(std::vector<String>& FailedFiles) {
  return Profile().Commit(FailedFiles);
}
