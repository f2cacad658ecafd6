// Environment variables through GetEnvironmentVariableW, and the calls of the shell-folder
// functions found in "SHFolder.DLL" and "shell32.dll".
#include <windows.h>

#include <objbase.h>

#include <vector>

#include "platform/Environment.h"

namespace platform {
namespace {

// CallSHGetKnownFolderPath passes a TGUID off as a GUID, so the sizes must agree.
static_assert(sizeof(TGUID) == sizeof(GUID));

using SHGetFolderPathProc = HRESULT WINAPI(HWND, int, HANDLE, DWORD, LPWSTR);
using SHGetKnownFolderPathProc = HRESULT WINAPI(const GUID&, DWORD, HANDLE, PWSTR*);

constexpr int kFolderBufferSize = MAX_PATH + 1;

// The shipped build is a 32-bit program: a 64-bit build asks for the folders that program sees.
int AsThirtyTwoBitProgram(int csidl) {
#ifdef _WIN64
  // The flag bits are set aside for the comparison and put back into the result, so an id combined
  // with flags is mapped too.
  switch (csidl & ~CSIDL_FLAG_BITS) {
    case CSIDL_PROGRAM_FILES_ID:
      return (csidl & CSIDL_FLAG_BITS) | CSIDL_PROGRAM_FILESX86_ID;
    case CSIDL_PROGRAM_FILES_COMMON_ID:
      return (csidl & CSIDL_FLAG_BITS) | CSIDL_PROGRAM_FILES_COMMONX86_ID;
  }
#endif
  return csidl;
}

class Win32Environment final : public IEnvironment {
 public:
  String GetVariable(StringView name, uint32_t bufferSize) override {
    const std::wstring terminated(name.begin(), name.end());
    std::vector<wchar_t> buffer(bufferSize + 1, L'\0');
    const DWORD length = GetEnvironmentVariableW(terminated.c_str(), buffer.data(), bufferSize);
    // A value that fits returns its length without the NUL, one that does not returns the size it
    // needs with it. With a bufferSize of 256, 255 characters come back whole, while 256 give 257
    // and so an empty result. A missing variable and an empty one look the same to the caller.
    if (length == 0 || length >= bufferSize) return {};
    return String(buffer.begin(), buffer.begin() + length);
  }

  int32_t CallSHGetFolderPath(LibProc shGetFolderPath, int32_t csidl, String& path) override {
    wchar_t buffer[kFolderBufferSize] = {};
    const HRESULT result = As<SHGetFolderPathProc>(shGetFolderPath)(
        nullptr, AsThirtyTwoBitProgram(csidl), nullptr, 0, buffer);
    // On failure `path` keeps what it held, and the caller learns the reason from the returned
    // code.
    if (result >= 0) {
      buffer[kFolderBufferSize - 1] = L'\0';
      path.assign(buffer, buffer + wcslen(buffer));
    }
    return result;
  }

  bool CallSHGetKnownFolderPath(LibProc shGetKnownFolderPath, const TGUID& folderId,
                                String& path) override {
    PWSTR text = nullptr;
    const HRESULT result = As<SHGetKnownFolderPathProc>(shGetKnownFolderPath)(
        reinterpret_cast<const GUID&>(folderId), 0, nullptr, &text);
    const bool succeeded = result >= 0 && text != nullptr;
    if (succeeded) path.assign(text, text + wcslen(text));
    // The shell allocates the text and leaves it to the caller to free, so it is copied into
    // `path` first and released whether or not the call succeeded.
    if (text) CoTaskMemFree(text);
    return succeeded;
  }
};

}  // namespace

IEnvironment& IEnvironment::Native() {
  // Never deleted, so it can still be called while other static objects are destroyed at exit.
  static IEnvironment& instance = *new Win32Environment;
  return instance;
}

}  // namespace platform
