// The framework's profile file object, on top of the profile service.
#pragma once

#include <vector>

#include "base/NameList.h"
#include "base/ssText.h"
#include "platform/Profile.h"

// A profile file by name. A name without a folder is looked up in the Windows folder.
class TIniFile {
 public:
  explicit TIniFile(String FileName);
  // Releasing the object flushes the file; the result is ignored.
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const String& FileName() const { return FFileName; }
  void ReadSections(TNameList& Strings);
  String ReadString(StringView Section, StringView Ident, StringView Default);
  // Raises EIniFileException "%s に書き込めません" (with the file name) when the write fails,
  // followed by its cause when the system says why (WriteErrorMessage).
  void WriteString(StringView Section, StringView Ident, StringView Value);
  void UpdateFile();
  // Makes every profile write of the process so far durable; false, with the files whose writes
  // could not be put in place or made durable and why, when that fails.
  static bool CommitWrites(std::vector<platform::TWriteFailure>& Failures);

 private:
  String FFileName;
};
