/*
 * PathCombine is checked as a text operation: it adds a backslash only where the folder needs one,
 * and raises EArgumentException for invalid characters.
 */
#include "vcl/Paths.h"

#include <gtest/gtest.h>

#include "base/ssExcept.h"
#include "support/Matchers.h"

namespace {

// D: gets no separator because D:\DRKANYO.INI would name the drive's root instead of its current
// folder. A trailing forward slash counts as a separator and is kept.
TEST(PathCombine, JoinsWithOneSeparator) {
  struct Case {
    const char16_t* folder;
    const char16_t* joined;
  } cases[] = {
      {u"", u"DRKANYO.INI"},
      {u"C:\\QOR\\Data", u"C:\\QOR\\Data\\DRKANYO.INI"},
      {u"C:\\QOR\\Data\\", u"C:\\QOR\\Data\\DRKANYO.INI"},
      {u"C:/QOR/Data/", u"C:/QOR/Data/DRKANYO.INI"},
      {u"D:", u"D:DRKANYO.INI"},
      {u"\\\\server\\share", u"\\\\server\\share\\DRKANYO.INI"},
      {u"C:\\データ", u"C:\\データ\\DRKANYO.INI"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathCombine(c.folder, u"DRKANYO.INI"), c.joined) << StringToUtf8(c.folder);
  }
}

TEST(PathCombine, RefusesFoldersWithInvalidCharacters) {
  // The explicit length 6 keeps the NUL and the b after it; without it the string would end at
  // C:\a, a valid folder.
  for (const String& folder :
       {String(u"C:\\a\"b"), String(u"C:\\a<b"), String(u"C:\\a>b"), String(u"C:\\a|b"),
        String(u"C:\\a\tb"), String(u"C:\\a\x1F"), String(u"C:\\a\0b", 6)}) {
    EXPECT_THAT([&] { PathCombine(folder, u"DRKANYO.INI"); },
                Raises<EArgumentException>(u"パスに無効な文字が含まれています"))
        << "joined " << StringToUtf8(folder);
  }
}

}  // namespace
