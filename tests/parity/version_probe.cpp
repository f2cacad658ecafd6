// Prints the Windows version as GetVersionExW gives it to this program: "major minor build
// platform servicePackMajor servicePackMinor CSD" (the CSD text in UTF-8). Carries the tool's
// manifest, so Wine and Windows answer it as they answer the tool.
#include <windows.h>

#include <cstdio>

int main() {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return 1;
  char csd[512];
  WideCharToMultiByte(CP_UTF8, 0, info.szCSDVersion, -1, csd, sizeof csd, nullptr, nullptr);
  std::printf("%lu %lu %lu %lu %u %u [%s]\n", info.dwMajorVersion, info.dwMinorVersion,
              info.dwBuildNumber, info.dwPlatformId, info.wServicePackMajor, info.wServicePackMinor,
              csd);
  return 0;
}
