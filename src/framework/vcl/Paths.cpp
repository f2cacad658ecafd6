/*
 * Joins two path parts purely as text; the file name is not validated.
 */
#include "vcl/Paths.h"

#include "base/ssExcept.h"

namespace {

bool IsInvalidPathChar(char16_t c) {
  return c < 0x20 || c == u'"' || c == u'<' || c == u'>' || c == u'|';
}

}  // namespace

String PathCombine(StringView Folder, StringView FileName) {
  if (Folder.empty()) return String(FileName);
  for (char16_t c : Folder) {
    if (IsInvalidPathChar(c)) throw EArgumentException(SInvalidPathChars);
  }
  String path(Folder);
  const char16_t last = path.back();
  // "C:" with "A.INI" gives "C:A.INI", which Windows reads relative to that drive's current
  // folder.
  if (last != u'\\' && last != u'/' && last != u':') path.push_back(u'\\');
  path.append(FileName);
  return path;
}
