/*
 * Loads one library by trying candidate paths in turn and keeping the first that loads. Failures
 * of Load and GetFuncAddress both end in Failed, which sets the flag before it calls the handler,
 * so the handler already reads isLoadErr as true. Changing the name only unloads; Load has to run
 * again before functions can be looked up.
 */
#include "env/ssDll.h"

#include "env/ssComFolder.h"
#include "platform/CodePage.h"
#include "platform/Seam.h"

namespace {

platform::ILibrary& Library() {
  return platform::Get<platform::ILibrary>();
}

// The folder part up to and including the last "\" or ":"; empty for a bare name.
StringView FolderPart(StringView FileName) {
  const size_t last = FileName.find_last_of(u"\\:");
  return last == StringView::npos ? StringView() : FileName.substr(0, last + 1);
}

}  // namespace

TssDll::TssDll(TComponent* AOwner) : TComponent(AOwner) {}

TssDll::~TssDll() = default;

void TssDll::SetDllName(StringView Value) {
  if (Value == FDllName) return;
  Unload();
  FDllName = String(Value);
}

bool TssDll::LoadFile(StringView FileName) {
  FDllHandle = platform::UniqueLibrary(FileName);
  return static_cast<bool>(FDllHandle);
}

bool TssDll::Load() {
  Unload();
  FisLoadErr = false;
  if (FolderPart(FDllName).empty()) {
    // FolderPart keeps the trailing separator, so the name is appended directly.
    if (LoadFile(String(FolderPart(Library().ExeFileName())) + FDllName)) return true;
    if (LoadFile(CommonFolder()->BinFolder() + u"\\" + FDllName)) return true;
  }
  if (LoadFile(FDllName)) return true;
  Failed();
  return false;
}

platform::LibProc TssDll::GetFuncAddress(const char* lpszProc) {
  // No name finds no function, in either form of the call.
  const platform::LibProc proc = lpszProc ? FDllHandle.Proc(lpszProc) : nullptr;
  // A successful look-up also clears the flag left by an earlier failure.
  FisLoadErr = proc == nullptr;
  if (!proc) Failed();
  return proc;
}

platform::LibProc TssDll::GetFuncAddress(const char16_t* lpszProc) {
  // The cast selects the narrow overload; a bare nullptr would fit both.
  if (!lpszProc) return GetFuncAddress(static_cast<const char*>(nullptr));
  const AnsiString name = StringToAnsi(lpszProc);
  return GetFuncAddress(name.c_str());
}

void TssDll::Unload() {
  FDllHandle.Reset();
  FisLoadErr = false;
}

void TssDll::Failed() {
  FisLoadErr = true;
  if (FOnError) FOnError(this);
}
