// Sets or removes an environment variable of the process for the scope, and restores what was
// there. On Windows through the Win32 environment (what GetEnvironmentVariableW reads).
#pragma once

#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

namespace testsupport {

// Saves the variable's value before the constructor writes the new one, and writes the saved one
// back on destruction. An empty optional stands for an absent variable throughout, so one that did
// not exist is removed again, not left as an empty string. Scopes on the same name must end in
// reverse order of their start, or the wrong value remains.
class ScopedEnvVar {
 public:
  // UTF-8 name and value; no value removes the variable.
  ScopedEnvVar(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)), saved_(Read(name_)) {
    Write(name_, value);
  }
  ~ScopedEnvVar() { Write(name_, saved_); }
  ScopedEnvVar(const ScopedEnvVar&) = delete;
  ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

 private:
#ifdef _WIN32
  static std::wstring Wide(const std::string& utf8) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
  }
  static std::string Utf8(const std::wstring& wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
  }
  static std::optional<std::string> Read(const std::string& name) {
    const std::wstring wideName = Wide(name);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    // The first call counts the terminating null and the second does not: for "abc" they give 4
    // and 3, so this resize drops the null.
    value.resize(GetEnvironmentVariableW(wideName.c_str(), value.data(), size));
    return Utf8(value);
  }
  static void Write(const std::string& name, const std::optional<std::string>& value) {
    // The temporaries from Wide live until the whole call is done, so both pointers stay valid for
    // it.
    SetEnvironmentVariableW(Wide(name).c_str(), value ? Wide(*value).c_str() : nullptr);
  }
#else
  static std::optional<std::string> Read(const std::string& name) {
    const char* value = getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void Write(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
#endif

  // Must stay declared before saved_: members are initialised in this order, and saved_ is read by
  // this name.
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace testsupport
