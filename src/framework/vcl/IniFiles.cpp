#include "vcl/IniFiles.h"

#include "base/ssExcept.h"
#include "platform/Profile.h"
#include "platform/Seam.h"
#include "vcl/WriteCause.h"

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
  const platform::TProfileWrite written = Profile().WriteString(FFileName, Section, Ident, Value);
  if (!written) throw EIniFileException(WriteErrorMessage(FFileName, written.Error));
}

void TIniFile::UpdateFile() {
  // UpdateFile reports nothing: a failed flush leaves the file as the last write left it.
  static_cast<void>(Profile().Flush(FFileName));
}

bool TIniFile::CommitWrites(std::vector<platform::TWriteFailure>& Failures) {
  return Profile().Commit(Failures);
}
