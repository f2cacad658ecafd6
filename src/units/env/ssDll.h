// A component that owns one dynamically loaded library of the product family: a fixed search
// rule, look-up of functions by ANSI or wide name, and failures reported through a flag and an
// event, never by an exception of its own.
#pragma once

#include <functional>

#include "base/ssText.h"
#include "platform/Library.h"
#include "vcl/Classes.h"

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TssDll : public TComponent {
 public:
  explicit TssDll(TComponent* AOwner);
  // Releases the library.
  ~TssDll() override;

  const String& DllName() const { return FDllName; }
  // Another text (compared exactly) releases the library first; the same text changes nothing.
  void SetDllName(StringView Value);

  // Releases what was loaded, then loads DllName: a bare name from the executable's folder, else
  // from the family's binary folder, else by the system's own search; a name with a folder as
  // it stands. An exception of the common-folder service passes on.
  bool Load();
  // The export's address; null when nothing is loaded or the library lacks it.
  platform::LibProc GetFuncAddress(const char* lpszProc);
  // The same, the name converted to the ANSI code page first.
  platform::LibProc GetFuncAddress(const char16_t* lpszProc);
  // Releases the library and clears isLoadErr.
  void Unload();

  // The last Load or GetFuncAddress failed.
  bool isLoadErr() const { return FisLoadErr; }
  // Called with the component after each failed Load or GetFuncAddress.
  const TNotifyEvent& OnError() const { return FOnError; }
  void SetOnError(TNotifyEvent Value) { FOnError = std::move(Value); }

 private:
  bool LoadFile(StringView FileName);
  void Failed();

  String FDllName;
  platform::UniqueLibrary FDllHandle;
  bool FisLoadErr = false;
  TNotifyEvent FOnError;
};
