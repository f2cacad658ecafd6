/*
 * Makes folders one level at a time and has an external library set the access rights on NTFS
 * folders. ForceDirectories resolves the whole path with SplitPath before it touches the disk,
 * then creates each level in turn. AddAce returns early where rights do not apply; otherwise it
 * loads the library for that one call. Neither calls the other, so a caller that wants both
 * creates the folder first.
 */
#include "env/ssAce.h"

#include <cstdint>
#include <vector>

#include "drives/ssFileSystem.h"
#include "env/ssComFolder.h"
#include "env/ssLoadLib.h"
#include "env/ssOSVer.h"
#include "platform/CodePage.h"
#include "platform/ErrorState.h"
#include "platform/FileEntries.h"
#include "platform/Library.h"
#include "platform/Seam.h"

namespace {

constexpr char16_t kAclLibrary[] = u"Qor3Acl.DLL";
constexpr char16_t SAclLibraryMissing[] =
    u"Qor3Acl.DLLファイルが存在しないか、もしくは壊れています。 (%s)";
constexpr char16_t SAclFunctionMissing[] = u"Qor3Acl.DLL関数の取得に失敗しました。 (%s)";

using TQorAddAce = int32_t DR4_WINAPI(const char* Folder);

String LastErrorText() {
  return IntToStr(platform::Get<platform::IErrorState>().LastError());
}

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

// The root of a path ("C:\", "\\server\share\", "\" or nothing) and its folder names, with "."
// dropped and ".." taking back the name before it. False when ".." climbs above the root.
bool SplitPath(StringView path, String& root, std::vector<String>& names) {
  size_t pos = 0;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // \\server\share: both names belong to the root.
    pos = 2;
    for (int part = 0; part < 2; ++part) {
      while (pos < path.size() && !IsSeparator(path[pos])) ++pos;
      if (pos < path.size()) ++pos;
    }
  } else if (path.size() >= 2 && path[1] == u':') {
    // "C:\data" has the root "C:\", while "C:data" has only "C:" and stays relative to that
    // drive's current folder.
    pos = path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
  } else if (!path.empty() && IsSeparator(path[0])) {
    pos = 1;
  }
  root = String(path.substr(0, pos));
  names.clear();
  while (pos < path.size()) {
    size_t end = pos;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const StringView name = path.substr(pos, end - pos);
    // "C:\a\..\b" ends as the single name "b"; "C:\..\b" finds no name to take back and fails.
    if (name == u"..") {
      if (names.empty()) return false;
      names.pop_back();
    } else if (!name.empty() && name != u".") {
      names.emplace_back(name);
    }
    // This may step one past the end after the last name, which the loop condition allows for.
    pos = end + 1;
  }
  return true;
}

}  // namespace

bool AddAce(StringView Folder) {
  if (!TssOSVer().isWinNT()) return true;
  if (Folder.empty()) return false;
  if (!TssFileSystem(Folder.front()).IsNTFS()) return true;

  // Cleared first, so that the number in the exception texts below does not come from an earlier,
  // unrelated failure.
  platform::Get<platform::IErrorState>().SetLastError(0);
  // Released on every way out, also when the export is missing.
  const platform::UniqueLibrary library = BinFolderLibrary(kAclLibrary);
  if (!library) throw ErrAce(Format(SAclLibraryMissing, {LastErrorText()}));
  const platform::LibProc proc = library.Proc("QOR_AddAce");
  if (!proc) throw ErrAce(Format(SAclFunctionMissing, {LastErrorText()}));
  const AnsiString folder = StringToAnsi(Folder);
  // Only an answer of 0 counts as granted.
  return platform::As<TQorAddAce>(proc)(folder.c_str()) == 0;
}

bool ForceDirectories(StringView Dir) {
  if (Dir.empty()) throw EInOutError(SCannotCreateDir);
  String path;
  std::vector<String> names;
  if (!SplitPath(Dir, path, names)) return false;
  platform::IFileEntries& entries = platform::Get<platform::IFileEntries>();
  for (const String& name : names) {
    // No separator is added after "C:", as that would turn the drive-relative "C:data" into
    // "C:\data".
    if (!path.empty() && !IsSeparator(path.back()) && path.back() != u':') path += u'\\';
    path += name;
    // A folder that another program made meanwhile counts as made.
    if (!DirectoryExists(path) && !entries.MakeDirectory(path) && !DirectoryExists(path)) {
      return false;
    }
  }
  // A path such as "." leaves neither root nor names, so Dir itself is tested.
  return DirectoryExists(path.empty() ? String(Dir) : path);
}
