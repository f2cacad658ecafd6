// The repair run's profile calls on Windows (under wine64): the sections of NLB_DR4.ini, the
// DbFolder of each, and the repair key written into each folder's DRKANYO.INI. The folders' drive
// C: stands for the folder given as the second argument, where the benchmark keeps its copy.
#include <windows.h>

#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wstring(argv[1]) == L"--start") return 0;  // start-up alone
  if (argc != 3) return 2;
  const std::wstring setup = argv[1];
  const std::wstring driveC = argv[2];
  std::vector<wchar_t> names(1 << 16);
  DWORD length = 0;
  for (;;) {
    length = GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()),
                                            setup.c_str());
    if (length < names.size() - 2) break;
    names.resize(names.size() * 2);
  }
  wchar_t folder[MAX_PATH * 2];
  for (const wchar_t* section = names.data(); *section; section += wcslen(section) + 1) {
    GetPrivateProfileStringW(section, L"DbFolder", L"", folder, MAX_PATH * 2, setup.c_str());
    if (!*folder) continue;
    std::wstring path = folder;
    if (path.size() >= 2 && (path[0] == L'C' || path[0] == L'c') && path[1] == L':') {
      path = driveC + path.substr(2);
    }
    path += L"\\DRKANYO.INI";
    if (!WritePrivateProfileStringW(L"Control", L"Update201610/CorporateNo", L"1", path.c_str())) {
      return 1;
    }
  }
  return 0;
}
