// A common-folder service for unit tests of the units that ask it for folders: the binary, data
// and shared folders are what the test sets (SetBinFolder, SetDataFolder, SetSharedFolder), or an
// exception of the service when the test breaks it. It loads no folder library and asks no
// service while it is made.
//
//   ScopedCommonFolder common(u"C:\\QOR\\Bin");   // before the fakes of the services
//   FakeLibrary libraries;
//   ... code under test reads CommonFolder()->BinFolder() ...
#pragma once

#include <optional>

#include "env/ssComFolder.h"
#include "platform/Seam.h"
#include "support/FakeEnvironment.h"
#include "support/FakeLibrary.h"

namespace fakecommonfolder {

// Empty services for the length of the base construction.
class QuietServices {
 protected:
  QuietServices() : libraries_(quietLibraries_), environment_(quietEnvironment_) {}
  void EndQuiet() {
    environment_.reset();
    libraries_.reset();
  }

 private:
  FakeLibrary quietLibraries_;
  FakeEnvironment quietEnvironment_;
  std::optional<platform::ScopedService<platform::ILibrary>> libraries_;
  std::optional<platform::ScopedService<platform::IEnvironment>> environment_;
};

}  // namespace fakecommonfolder

class FakeCommonFolder : private fakecommonfolder::QuietServices, public TssCommonFolder {
 public:
  explicit FakeCommonFolder(StringView binFolder);

  void SetSharedFolder(StringView s) { FSharedFolder = String(s); }
  void SetCompanyRootFolder(StringView s) { fCompanyRootFolder = String(s); }
  // The next reads of the three folders raise the service's broken-library exception.
  void Break() { FBroken = true; }
  int BinFolderReads() const { return FReads; }

  String GetBinFolder() override;
  String GetDataFolder() override;
  String GetSharedFolder() override;

 private:
  void RaiseWhenBroken(const char16_t* function) const;

  String FSharedFolder;
  bool FBroken = false;
  int FReads = 0;
};

// A FakeCommonFolder as the process-wide instance for the scope: the instance before it is freed
// first, and this one is freed at the end.
class ScopedCommonFolder {
 public:
  explicit ScopedCommonFolder(StringView binFolder);
  ~ScopedCommonFolder();
  ScopedCommonFolder(const ScopedCommonFolder&) = delete;
  ScopedCommonFolder& operator=(const ScopedCommonFolder&) = delete;

  FakeCommonFolder& Folder() { return *FFolder; }

 private:
  FakeCommonFolder* FFolder;
};
