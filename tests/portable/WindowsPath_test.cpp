// Windows paths normalized as the Windows file functions normalize them.
#include "portable/WindowsPath.h"

#include <gtest/gtest.h>

#include "base/ssText.h"

namespace {

struct Normalized {
  String given;
  String full;  // what GetFullPathNameW answers under Wine
};

// Every row answered so by Windows under Wine, odd ones included: the profile functions normalize a
// file name so before they open it.
TEST(WindowsPathTest, NormalizesAsGetFullPathName) {
  const Normalized cases[] = {
      // Dots and blanks: one trailing dot off a name inside the path, every trailing dot and blank
      // off the last name; ".." and "." resolved, but "..." is a name that loses a dot.
      {u"C:\\DB.\\F1", u"C:\\DB\\F1"},
      {u"C:\\DB\\F1..", u"C:\\DB\\F1"},
      {u"C:\\DB\\F1...", u"C:\\DB\\F1"},
      {u"C:\\DB\\F1...\\x", u"C:\\DB\\F1..\\x"},
      {u"C:\\DB\\.a.\\F1", u"C:\\DB\\.a\\F1"},
      {u"C:\\DB\\F1\\TB4.INI ", u"C:\\DB\\F1\\TB4.INI"},
      {u"C:\\DB\\F1 . .", u"C:\\DB\\F1"},
      {u"C:\\DB\\F1 \\TB2.INI", u"C:\\DB\\F1 \\TB2.INI"},
      {u"C:\\DB\\F1 . .\\x", u"C:\\DB\\F1 . \\x"},
      {u"C:\\DB\\. .\\F1", u"C:\\DB\\. \\F1"},
      {u"C:\\DB\\F1. . \\", u"C:\\DB\\F1. . \\"},
      {u"C:\\a\\...", u"C:\\a\\"},
      {u"C:\\DB\\...\\F1", u"C:\\DB\\..\\F1"},
      {u"C:\\DB\\....\\F1", u"C:\\DB\\...\\F1"},
      {u"C:\\DB\\....", u"C:\\DB\\"},
      {u"C:\\DB\\..\\x", u"C:\\x"},
      {u"C:\\DB\\.. \\x", u"C:\\DB\\.. \\x"},
      {u"C:\\DB\\.. ", u"C:\\DB\\"},
      {u"C:\\DB\\..x", u"C:\\DB\\..x"},
      {u"C:\\DB\\F1\\ . ", u"C:\\DB\\F1\\"},
      {u"C:\\DB\\F1\\", u"C:\\DB\\F1\\"},
      // UNC: server and share as given; ".." holds at the share; a second separator after the
      // share keeps all that follows as given.
      {u"\\\\fileserver", u"\\\\fileserver"},
      {u"\\\\fileserver\\", u"\\\\fileserver\\"},
      {u"\\\\fileserver\\share\\", u"\\\\fileserver\\share\\"},
      {u"//fileserver/share/DB9", u"\\\\fileserver\\share\\DB9"},
      {u"\\/fileserver\\share", u"\\\\fileserver\\share"},
      {u"\\\\fileserver\\share\\DB9\\\\E2.INI", u"\\\\fileserver\\share\\DB9\\E2.INI"},
      {u"\\\\fileserver\\share\\\\DB9\\E.INI", u"\\\\fileserver\\share\\\\DB9\\E.INI"},
      {u"\\\\fileserver\\share\\\\\\DB9", u"\\\\fileserver\\share\\\\\\DB9"},
      {u"\\\\fileserver\\\\M4.INI", u"\\\\fileserver\\\\M4.INI"},
      {u"\\\\\\fileserver\\share", u"\\\\\\fileserver\\share"},
      {u"\\\\fileserver\\share\\.\\DB9", u"\\\\fileserver\\share\\DB9"},
      {u"\\\\fileserver\\share\\..\\..", u"\\\\fileserver\\share\\"},
      {u"\\\\fileserver\\share\\...\\x", u"\\\\fileserver\\share\\..\\x"},
      {u"\\\\fileserver\\..\\share\\DB9", u"\\\\fileserver\\..\\share\\DB9"},
      {u"\\\\fileserver\\.\\share", u"\\\\fileserver\\.\\share"},
      {u"\\\\fileserver.\\share\\DB9", u"\\\\fileserver.\\share\\DB9"},
      {u"\\\\fileserver \\share\\DB9", u"\\\\fileserver \\share\\DB9"},
      {u"\\\\fileserver\\share ", u"\\\\fileserver\\share "},
      {u"\\\\fileserver\\share.", u"\\\\fileserver\\share."},
      {u"\\\\fileserver\\share..\\", u"\\\\fileserver\\share..\\"},
      {u"\\\\fileserver\\share\\ ", u"\\\\fileserver\\share\\"},
      {u"\\\\fileserver\\share\\DB9. .", u"\\\\fileserver\\share\\DB9"},
      {u"\\\\..\\x", u"\\\\..\\x"},
      {u"\\\\.x\\y", u"\\\\.x\\y"},
      // Device paths: \\.\ and \\?\ (the latter kept) normalized alike, ".." holding at their
      // root, even above the device.
      {u"\\\\.\\C:\\..\\..\\c:\\DB", u"\\\\.\\c:\\DB"},
      {u"\\\\?\\C:\\..\\..\\c:\\DB", u"\\\\?\\c:\\DB"},
      {u"\\\\.\\UNC\\fileserver\\share\\DB9\\..\\..\\..\\..\\x", u"\\\\.\\x"},
      {u"\\\\?\\C:/DB/F1/F.INI", u"\\\\?\\C:\\DB\\F1\\F.INI"},
      {u"//?/C:/DB/F1/I.INI", u"\\\\?\\C:\\DB\\F1\\I.INI"},
      {u"\\\\?\\C:\\DB\\\\F1", u"\\\\?\\C:\\DB\\F1"},
      {u"\\\\?\\UNC\\\\fileserver\\share", u"\\\\?\\UNC\\fileserver\\share"},
      {u"\\\\?\\C:\\DB\\F1\\TB5.INI ", u"\\\\?\\C:\\DB\\F1\\TB5.INI"},
      {u"\\\\.\\C:\\DB\\F1.", u"\\\\.\\C:\\DB\\F1"},
      {u"\\\\.\\\\C:\\DB", u"\\\\.\\C:\\DB"},
      {u"\\\\.", u"\\\\.\\"},
      {u"\\\\?", u"\\\\.\\"},
      {u"\\\\?\\", u"\\\\?\\"},
      // Without a drive the path stays relative: leading ".." steps are kept.
      {u"a\\..\\..\\x.", u"..\\x"},
      {u"C:DB.\\F1 ", u"C:DB\\F1"},
      {u"\\..\\x", u"\\x"},
      {u".", u"."},
  };
  for (const auto& [given, full] : cases) {
    EXPECT_EQ(StringToUtf8(platform::posix::NormalizedPath(given)), StringToUtf8(full))
        << StringToUtf8(given);
  }
}

}  // namespace
