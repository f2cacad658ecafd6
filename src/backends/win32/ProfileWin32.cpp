// Profile files through the Windows profile functions themselves.
#include <windows.h>

#include "platform/Profile.h"
#include "win32/ProfileWin32.h"

namespace platform {
namespace {

// Values are read into a buffer of this many characters, so at most 2047 come back.
constexpr DWORD kValueBufferChars = 2048;

const wchar_t* Wide(const String& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

class Win32Profile final : public IProfile {
 public:
  std::vector<String> SectionNames(StringView file) override {
    return win32::ProfileNameList(file, nullptr);
  }

  String ReadString(StringView file, StringView section, StringView key,
                    StringView defaultValue) override {
    const String path(file), sectionName(section), keyName(key), fallback(defaultValue);
    wchar_t buffer[kValueBufferChars] = {};
    const DWORD length = GetPrivateProfileStringW(Wide(sectionName), Wide(keyName), Wide(fallback),
                                                  buffer, kValueBufferChars, Wide(path));
    return String(reinterpret_cast<const char16_t*>(buffer), length);
  }

  bool WriteString(StringView file, StringView section, StringView key, StringView value) override {
    const String path(file), sectionName(section), keyName(key), text(value);
    return WritePrivateProfileStringW(Wide(sectionName), Wide(keyName), Wide(text), Wide(path)) !=
           FALSE;
  }

  bool Flush(StringView file) override {
    const String path(file);
    return WritePrivateProfileStringW(nullptr, nullptr, nullptr, Wide(path)) != FALSE;
  }

  bool Commit(String&) override { return true; }
};

}  // namespace

namespace win32 {

std::vector<String> ProfileNameList(StringView file, const String* section) {
  const String path(file);
  // The list comes back as names each ended by a NUL; a buffer too small is reported as its size
  // minus two, so grow until the list fits.
  std::u16string buffer(1024, u'\0');
  DWORD length = 0;
  for (;;) {
    const auto size = static_cast<DWORD>(buffer.size());
    length = GetPrivateProfileStringW(section ? Wide(*section) : nullptr, nullptr, L"",
                                      reinterpret_cast<wchar_t*>(buffer.data()), size, Wide(path));
    if (length < size - 2) break;
    buffer.assign(buffer.size() * 2, u'\0');
  }
  std::vector<String> names;
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (buffer[i] != u'\0') continue;
    names.emplace_back(buffer, start, i - start);
    start = i + 1;
  }
  return names;
}

}  // namespace win32

IProfile& IProfile::Native() {
  static Win32Profile instance;
  return instance;
}

}  // namespace platform
