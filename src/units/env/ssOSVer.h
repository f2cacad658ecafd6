// Which Windows version and edition the system runs on: a snapshot of the version records taken
// at construction, with predicates over it. The edition and 64-bit questions ask the system at
// each call.
#pragma once

#include <cstdint>

#include "base/ssText.h"
#include "platform/OSVersion.h"
#include "vcl/Classes.h"

class TssOSVer : public TObject {
 public:
  // Never raises: a failed query leaves zeros, a registry failure an empty product type.
  TssOSVer();

  bool isWinNT() const;
  bool isWin9x() const;
  bool isWin95() const;
  bool isWin98() const;
  bool isWinME() const;
  bool isWin2000() const;
  bool isWinXP() const;
  bool isWin2003() const;
  bool isWinVista() const;
  bool isWin2008() const;
  bool isWin7() const;
  bool isWin2008R2() const;
  bool isWin8() const;
  bool isWin2012() const;
  bool isWin8_1() const;
  bool isWin2012R2() const;
  bool isOSR2() const;
  bool isNTServer() const;
  bool isNTWorkstation() const;
  // The isAbove predicates look at the version numbers only and include the version they name.
  bool isAboveWinXP() const;
  bool isAboveWinVista() const;
  bool isAboveWin7() const;
  bool isAboveWin8() const;
  bool isAboveWin8_1() const;
  bool isAboveWin10() const;
  bool isWinXPHome() const;
  // Raises only when "KERNEL32.DLL" lacks one of the two version functions.
  bool isHomeEdition() const;
  // This (32-bit) program runs on a 64-bit system. Never raises.
  bool is64bitOS() const;

  int32_t GetMajorVersion() const;
  int32_t GetMinorVersion() const;
  int32_t GetBuildNumber() const;
  String GetCSDVersion() const;
  int32_t GetServicePackMajor() const;
  int32_t GetServicePackMinor() const;

  int32_t MajorVersion() const { return GetMajorVersion(); }
  int32_t MinorVersion() const { return GetMinorVersion(); }
  int32_t BuildNumber() const { return GetBuildNumber(); }
  String CSDVersion() const { return GetCSDVersion(); }
  int32_t ServicePackMajor() const { return GetServicePackMajor(); }
  int32_t ServicePackMinor() const { return GetServicePackMinor(); }

 private:
  bool IsVersion(uint32_t Major, uint32_t Minor) const;
  bool IsAbove(uint32_t Major, uint32_t Minor) const;

  platform::TOSVersionInfo VerInfo;
  platform::TOSVersionInfoEx VerInfoEx;
  String FProductType;
};

// The address of ProcName in the library that isHomeEdition holds; FileName names it in the
// messages. Raises Exception "<FileName> ファイルがLoad出来ません。" when no library is held and
// "<FileName> ファイルが壊れています。" when it lacks the function.
platform::LibProc GetLibraryProc(StringView ProcName, StringView FileName);
