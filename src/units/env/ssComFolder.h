// The family's common folders: answered by the family's folder library "QOR3FLDR.DLL" (found and
// loaded at construction), with optional overrides, and the Program Files folders answered by the
// system. One process-wide instance, reached through CommonFolder, serves every unit.
#pragma once

#include <cstdint>

#include "base/ssText.h"
#include "platform/Library.h"
#include "vcl/Classes.h"

class TssCommonFolder : public TObject {
 public:
  // RegKey: a key under HKEY_LOCAL_MACHINE whose "CompanyRootFolder", "BinFolder", "DataFolder"
  // and "TempFolder" values override those folders; empty for none. A value there that is not
  // text raises ERegistryException.
  explicit TssCommonFolder(StringView RegKey);
  // Releases the folder library.
  ~TssCommonFolder() override;

  String BinFolder() { return GetBinFolder(); }
  String DataFolder() { return GetDataFolder(); }
  String TempFolder() { return GetTempFolder(); }
  String SharedFolder() { return GetSharedFolder(); }
  String CompanyRootFolder() { return GetCompanyRootFolder(); }
  String MyDocumentsFolder() { return GetMyDocumentsFolder(); }
  String ProgramFilesFolder() { return GetProgramFilesFolder(); }
  String ProgramFilesFolderX64() { return GetProgramFilesFolderX64(); }

  // The library-backed folders ask the library at every read: empty without a library, and
  // Exception "共通ＤＬＬの環境が壊れています：<function>" when it lacks the function.
  virtual String GetBinFolder();
  virtual String GetDataFolder();
  virtual String GetTempFolder();
  virtual String GetSharedFolder();
  virtual String GetCompanyRootFolder();
  virtual String GetProgramFilesFolder();
  // The 64-bit Program Files folder; on a 32-bit system the Program Files folder.
  virtual String GetProgramFilesFolderX64();
  // A shell folder by its CSIDL number; empty on any failure.
  virtual String GetSpecialFolder(int32_t CSIDL);
  virtual String GetDllMyDocumentsFolder();
  // The library's documents folder; the root of its drive when that folder does not exist,
  // "C:\" when the library gives none.
  virtual String GetMyDocumentsFolder();
  // An empty text makes the folder come from the library again.
  virtual void SetBinFolder(StringView s);
  // Creates the folder with its missing parents and grants the family's access rights on it;
  // false when it cannot be created (then nothing is granted). ErrAce passes on.
  virtual bool MakeFolder(StringView s);
  virtual void SetDataFolder(StringView s);
  // Creates the company root folder, on the drive named by the first character of sDrv when that
  // is not empty, and grants access rights on it where the system asks for them. False without a
  // company root, when the folder already exists (it is left untouched) or cannot be created.
  virtual bool MakeCompanyRootFolder(StringView sDrv);

  // The library's all-users application-data folder for AddPath; empty without a library.
  String GetAllUsersAppDataFolder(StringView AddPath);

  // Makes arg the process-wide instance; the one it replaces is not freed.
  static void SetObject(TssCommonFolder* arg);

 protected:
  String fCompanyRootFolder;
  String fBinFolder;
  String fDataFolder;
  String fTempFolder;
  // "QOR3FLDR.DLL" as loaded at construction; empty when it was not found.
  platform::UniqueLibrary DllHandle;
  // When set at construction the folder library is not loaded; nothing sets it.
  bool FisGovernmentEnv = false;

 private:
  platform::UniqueLibrary LoadFolderLibrary();
  void ReadOverrides(StringView RegKey);
  // The folder library's export; Exception "共通ＤＬＬの環境が壊れています：<function>" when the
  // library lacks it.
  platform::LibProc FolderLibraryProc(const char* FuncName) const;
  String GetFolderFromDll(const char* FuncName);
};

// The process-wide instance, made with an empty RegKey on first use.
TssCommonFolder* CommonFolder();
// Frees the process-wide instance (releasing its library); run when the program ends.
void FreeCommonFolder();

// True when the path names an existing directory.
bool DirectoryExists(StringView Dir);
