// The registry seam over the Windows registry API, under HKEY_LOCAL_MACHINE.
#include <windows.h>

#include "platform/Registry.h"
#include "win32/WideText.h"

namespace platform {
namespace {

// A RegKey carries the HKEY itself, so turning one back into a handle needs no lookup.
HKEY ToHandle(RegKey key) {
  return reinterpret_cast<HKEY>(key);
}

class Win32Registry final : public IRegistry {
 public:
  // On failure `key` stays as it was; on success the caller owes one CloseKey.
  bool OpenKey(StringView path, uint32_t access, RegKey& key) override {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, win32::Wide(path).c_str(), 0, access, &opened) !=
        ERROR_SUCCESS) {
      return false;
    }
    key = reinterpret_cast<RegKey>(opened);
    return true;
  }

  void CloseKey(RegKey key) override { RegCloseKey(ToHandle(key)); }

  std::vector<String> SubKeyNames(RegKey key) override {
    std::vector<String> names;
    DWORD count = 0;
    DWORD maxLength = 0;
    if (RegQueryInfoKeyW(ToHandle(key), nullptr, nullptr, nullptr, &count, &maxLength, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return names;
    }
    names.reserve(count);
    // The measured length leaves out the terminating NUL, hence one more: a longest name of 5
    // needs 6.
    std::wstring buffer(maxLength + 1, L'\0');
    for (DWORD index = 0;;) {
      // In and out: the call replaces the capacity with the name's length, so it is set again
      // every round.
      DWORD length = static_cast<DWORD>(buffer.size());
      const LONG rc = RegEnumKeyExW(ToHandle(key), index, buffer.data(), &length, nullptr, nullptr,
                                    nullptr, nullptr);
      if (rc == ERROR_MORE_DATA) {
        // A longer name arrived since the key was measured.
        buffer.resize(buffer.size() * 2);
        // The index has not moved, so the same name is asked for again.
        continue;
      }
      // Running out of subkeys ends the list; another error ends it too, keeping the names read so
      // far.
      if (rc != ERROR_SUCCESS) break;
      names.emplace_back(buffer.begin(), buffer.begin() + length);
      ++index;
    }
    return names;
  }

  bool QueryValue(RegKey key, StringView name, uint32_t& type,
                  std::vector<uint8_t>& data) override {
    const std::wstring valueName = win32::Wide(name);
    DWORD size = 0;
    DWORD valueType = 0;
    LONG rc =
        RegQueryValueExW(ToHandle(key), valueName.c_str(), nullptr, &valueType, nullptr, &size);
    // The value may grow between the two calls; measure again until it fits.
    while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
      // Measured at 10 bytes but grown to 24, the value gives ERROR_MORE_DATA with size 24, and
      // the next round fits.
      data.resize(size);
      rc = RegQueryValueExW(ToHandle(key), valueName.c_str(), nullptr, &valueType,
                            data.empty() ? nullptr : data.data(), &size);
      if (rc == ERROR_SUCCESS) {
        // Cuts the tail off when the value became shorter after it was measured.
        data.resize(size);
        type = valueType;
        return true;
      }
    }
    return false;
  }
};

}  // namespace

IRegistry& IRegistry::Native() {
  static Win32Registry instance;
  return instance;
}

}  // namespace platform
