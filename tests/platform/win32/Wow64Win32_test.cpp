// What the shipped 32-bit build meets on 64-bit Windows and the 64-bit build does not: WOW64. A
// 32-bit program there runs under WOW64, is told the processor is an x86 while the system's own
// is x64, and finds in its System32 folder what the system keeps in SysWOW64. Each test states
// the answer for the build it runs in.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/FileSystem.h"

namespace {

constexpr bool kThirtyTwoBit = sizeof(void*) == 4;

String FromWide(const std::wstring& text) {
  return String(text.begin(), text.end());
}

std::wstring SystemFolder(UINT(WINAPI* get)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH] = {};
  const UINT length = get(buffer, MAX_PATH);
  EXPECT_GT(length, 0u);
  return std::wstring(buffer, length);
}

TEST(Wow64Win32, OnlyTheThirtyTwoBitBuildRunsUnderWow64) {
  BOOL wow64 = !kThirtyTwoBit;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_EQ(wow64 != FALSE, kThirtyTwoBit);
}

TEST(Wow64Win32, TheProcessorIsAnX86ToTheThirtyTwoBitBuildAndTheSystemsIsX64) {
  SYSTEM_INFO own = {};
  SYSTEM_INFO native = {};
  GetSystemInfo(&own);
  GetNativeSystemInfo(&native);
  EXPECT_EQ(native.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
  EXPECT_EQ(own.wProcessorArchitecture,
            kThirtyTwoBit ? PROCESSOR_ARCHITECTURE_INTEL : PROCESSOR_ARCHITECTURE_AMD64);
}

// A file the system keeps in SysWOW64 is in System32 for a 32-bit program, and only for it.
TEST(Wow64Win32, TheThirtyTwoBitBuildSeesSysWow64AsSystem32) {
  const std::wstring system32 = SystemFolder(GetSystemDirectoryW);
  const std::wstring syswow64 = SystemFolder(GetSystemWow64DirectoryW);
  ASSERT_NE(system32, syswow64);
  const std::wstring name = L"\\dr4-wow64-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  const HANDLE file = CreateFileW((syswow64 + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(file);

  platform::IFileSystem& files = platform::IFileSystem::Native();
  EXPECT_EQ(files.FileExists(FromWide(system32 + name)), kThirtyTwoBit);
  EXPECT_TRUE(files.FileExists(FromWide(syswow64 + name)));
  EXPECT_TRUE(DeleteFileW((syswow64 + name).c_str()));
}

}  // namespace
