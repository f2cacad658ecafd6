// The table of the family's systems registered in the Windows uninstall registry, built once per
// process, and its records.
#pragma once

#include <cstdint>

#include "base/ssText.h"
#include "common/ssArray.h"

class TRegistry;

// One registered system, read from its uninstall subkey.
class TQorDotNetSysInfo : public TObject {
 public:
  TQorDotNetSysInfo() = default;

  const String& ProgramID() const { return FProgramID; }
  const String& AppName() const { return FAppName; }
  const String& Version() const { return FVersion; }
  const String& AppDir() const { return FAppDir; }
  const String& Command() const { return FCommand; }
  const String& Param() const { return FParam; }
  const String& IConName() const { return FIConName; }
  int32_t IConIndex() const { return FIConIndex; }
  bool IsHQB() const { return FIsHQB; }

  // The command between single quotes, one blank, then the parameter text: "'%s' %s".
  String ExecCmd() const;
  // True when "QORSetup.ini" exists as a file in the install directory.
  bool IsInstalled() const;
  // The drive part of AppDir: "X:" or "\\server\share"; empty otherwise.
  String InstDrv() const;

 private:
  friend class TQorDotNetSysArray;

  String FProgramID;
  String FAppName;
  String FVersion;
  String FAppDir;
  String FCommand;
  String FParam;
  String FIConName;
  int32_t FIConIndex = 0;
  bool FIsHQB = false;
};

// The registered systems, in the order the registry enumerates their subkeys. Owns its records.
class TQorDotNetSysArray : public TssArray {
 public:
  // Builds the table from the registry. A value of the wrong type raises ERegistryException;
  // the records read so far are freed and every key opened is closed.
  TQorDotNetSysArray();

  // The first record whose program ID equals ProgramID with ASCII letters compared without
  // regard to case; null when there is none.
  TQorDotNetSysInfo* QorSysInfo(StringView ProgramID);

  TQorDotNetSysInfo* First();
  TQorDotNetSysInfo* Last();
  // Typed access: a null element passes as null, an element of another class raises
  // EInvalidCast.
  TQorDotNetSysInfo* GetObject(int32_t Index);
  void SetObject(int32_t Index, TQorDotNetSysInfo* Value);

 private:
  void ReadEntry(TRegistry& Reg, const String& Name);
};

// The process-wide table, built on the first successful call and kept until the process ends.
TQorDotNetSysArray* DotNetSysArray();

// Frees the process-wide table, as the program's end does; the next DotNetSysArray builds anew.
void FreeDotNetSysArray();
