// The application information component: answers questions about one installed product of the
// family, named by its program ID, from the legacy program catalogue and the registered-system
// table. Nothing is cached: every read asks its sources again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/ssText.h"
#include "sysinfo/aaVer.h"
#include "vcl/Classes.h"

class TssDrive;

// One record of the system-information file "sysinfov.dat": 160 bytes of ANSI text fields, each
// ending at its first NUL or at the field's end.
struct TSysinfoRecord {
  char id[10];
  char name[33];
  char chkname[33];
  char cmdline[33];
  char reserved1[9];
  char ver[11];
  char reserved2[31];
};
static_assert(sizeof(TSysinfoRecord) == 160);

// The most records of "sysinfov.dat" that are read; later ones are ignored.
inline constexpr int32_t SysinfoRecordCapacity = 180;

class TaaAppInfo : public TComponent {
 public:
  explicit TaaAppInfo(TComponent* AOwner);
  ~TaaAppInfo() override;

  const String& ProgramID() const { return FProgramID; }
  void SetProgramID(StringView Value) { FProgramID = String(Value); }

  // The component's own version objects, rewritten by every read; callers never free them.
  TaaVersion& Version() { return GetVersion(); }
  TaaVersion& MyVersion() { return GetMyVersion(); }

  String CmdLine() { return GetCmdLine(); }
  String AppName() { return GetAppName(); }
  String AppDir() { return GetAppDir(); }
  String IConName() { return GetIConName(); }
  int32_t IConIndex() { return GetIConIndex(); }
  bool IsInstalled() { return GetIsInstalled(); }
  bool IsDotNetApp() { return GetIsDotNetApp(); }
  String DotNetAppCommand() { return GetDotNetAppCommand(); }
  String DotNetAppParam() { return GetDotNetAppParam(); }

  // Every program ID the menu file names, then those of the system-information file whose files
  // exist, then those of the registered-system table, each once.
  static std::vector<String> GetProgramIDs();

 protected:
  // Legacy catalogue: the value of Key in Section of the menu file "wmenu.ini"; empty when the
  // file, section or key is missing or the read fails.
  virtual String ReadWMenuValue(StringView Section, StringView Key);
  // The product's version: the catalogue's, else the registered system's; with an empty
  // ProgramID, MyVersion.
  virtual TaaVersion& GetVersion();
  virtual String GetCmdLine();
  virtual String GetAppName();
  virtual String GetAppDir();
  virtual String GetIConName();
  virtual int32_t GetIConIndex();
  virtual bool GetIsInstalled();
  virtual bool GetIsDotNetApp();
  virtual String GetDotNetAppCommand();
  virtual String GetDotNetAppParam();
  // The version in the compact form from the version file "_version.qor" of the current folder.
  virtual TaaVersion& GetMyVersion();
  // Legacy catalogue: the value of Key ("ver", "chkname", "cmdline", "name", "AppDir",
  // "install") from the program's record of the system-information file "sysinfov.dat"; empty
  // when the file is missing. An error reading the file passes on.
  virtual String ReadSysinfoValue(StringView ProgramID, StringView Key);
  // The first of the records of the program whose check file lies on a fixed drive and whose
  // program file exists; all zero when none does. Leaves the resolved command line in
  // SysinfoCmdLine and the check-file path in SysinfoChkname.
  virtual TSysinfoRecord FindSysinfoRecord(const TSysinfoRecord* Records, int32_t Count,
                                           StringView ProgramID);
  // True unless the system-information file gives the program a newer version than the menu file.
  virtual bool PreferWMenu(StringView ProgramID);

  String WMenu_path;
  String Sysinfo_path;
  String FProgramID;
  std::unique_ptr<TaaVersion> FMyVersion;
  std::unique_ptr<TaaVersion> FVersion;
  String SysinfoCmdLine;
  String SysinfoChkname;

 private:
  // The menu value, the system-information value and the table entry's value of one property,
  // chosen as CmdLine, AppName and AppDir choose.
  String Choose(const String& MenuValue, StringView SysinfoKey);
  // The drive handler of FindSysinfoRecord: the first fixed drive that holds the check file
  // gives it its drive and stops the walk.
  void ChknameDriveFound(TssDrive& drv);
};

// Path helpers of the component and the catalogue.
// True only for an existing file.
bool FileExists(StringView Path);
// The folder part: C:\A\B.EXE -> C:\A, C:\B.EXE -> C:\, C:B.EXE -> C:, B.EXE -> empty.
String ExtractFileDir(StringView Path);
// From the last full stop on, when no backslash or colon follows it; otherwise empty.
String ExtractFileExt(StringView Path);
// True when Path followed by ".BAT", ".EXE" or ".COM" exists, tried in that order.
bool FileExistsWithProgramExt(StringView Path);

// Zeroes Capacity records of Buffer, then reads up to Capacity (at most 180) whole records of the
// system-information file into it and sets Count to their number; Count 0 when there is no such
// file. Bytes after the last whole record are ignored. Raises EInOutError when the file cannot be
// read.
void ReadSysinfoRecords(TSysinfoRecord* Buffer, int32_t Capacity, int32_t& Count,
                        StringView FileName);
// The records held in the bytes of a system-information file, as ReadSysinfoRecords reads them.
int32_t SysinfoRecordsFromBytes(const uint8_t* Bytes, size_t Size, TSysinfoRecord* Buffer,
                                int32_t Capacity);
// A text field of a record: its bytes up to the first NUL, converted from the ANSI code page.
String SysinfoField(const char* Field, size_t Size);
template <size_t N>
String SysinfoField(const char (&Field)[N]) {
  return SysinfoField(Field, N);
}
// A command line of the catalogue without its prefix marks: a leading "+", "*" or "\" is
// dropped, then one more leading "\".
String StripPrefixMarks(StringView CmdLine);

// The version file: its first 22 bytes; bytes 0 to 10 hold the version in the compact form.
using TVersionFileBuffer = std::array<uint8_t, 22>;
// Zeroes the buffer, then fills it from the file when it exists. Raises EInOutError when the
// file cannot be read or is shorter than the buffer.
void ReadVersionFile(StringView FileName, TVersionFileBuffer& Buffer);
// The version text of "_version.qor" in the current folder: its first 11 bytes as ANSI text, up
// to the first NUL; empty when there is no such file.
String ReadMyVersionText();
