// The Windows profile backend on files in a fresh temporary folder, through the real profile
// functions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "platform/Profile.h"
#include "platform/ProfileConformance.h"
#include "platform/WinError.h"
#include "platform/win32/Win32TestSupport.h"

namespace {

// Runs the native profile service on INI files in temporary folders, first through the shared
// conformance suite and then through tests of its own. The world below hands the suite the service
// and paths in its folder. The fixture further down puts raw bytes on disk, asks the service about
// them, and reads raw bytes back after a write. Both flush a.ini in their destructor body, which
// runs while the folder still exists.
class Win32ProfileWorld {
 public:
  // The profile functions may keep a file cached; let go of it before the folder goes.
  ~Win32ProfileWorld() { (void)Profile().Flush(PathOf(u"a.ini")); }

  platform::IProfile& Profile() { return platform::IProfile::Native(); }
  String PathOf(StringView name) const { return folder_.Text() + u"\\" + String(name); }
  String InMissingFolder() const { return PathOf(u"Missing\\a.ini"); }

 private:
  win32test::TempFolder folder_;
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, ProfileConformance, Win32ProfileWorld);
}  // namespace conformance

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

platform::IProfile& Profile() {
  return platform::IProfile::Native();
}

class ProfileWin32Test : public testing::Test {
 protected:
  ProfileWin32Test()
      : root_(fs::temp_directory_path() / ("dr4ini-" + std::to_string(std::random_device{}()))) {
    // The random number in the name keeps runs at the same time out of each other's files.
    fs::create_directories(root_);
  }
  ~ProfileWin32Test() override {
    // The profile functions may keep a file cached; let go of them before removing.
    Profile().Flush(PathOf(u"a.ini"));
    std::error_code ec;
    // With the error code passed in, a folder that cannot be removed does not throw out of the
    // destructor.
    fs::remove_all(root_, ec);
  }

  String PathOf(StringView name) const {
    const std::wstring folder = root_.wstring();
    return String(folder.begin(), folder.end()) + u"\\" + String(name);
  }
  void Put(StringView name, const std::string& bytes) {
    // Binary mode keeps each \r\n as given. The temporary stream closes at the end of the
    // statement, so the bytes are on file before the service reads them.
    std::ofstream(root_ / fs::path(std::u16string(name)), std::ios::binary) << bytes;
  }
  std::string Bytes(StringView name) const {
    std::ifstream in(root_ / fs::path(std::u16string(name)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root_;
};

TEST_F(ProfileWin32Test, ListsSectionsInFileOrder) {
  // B and b differ only in case, yet both are listed, neither merged nor sorted.
  Put(u"a.ini", "[B]\r\nk=1\r\n[A]\r\n[b]\r\n");
  EXPECT_THAT(Profile().SectionNames(PathOf(u"a.ini")), ElementsAre(u"B", u"A", u"b"));
  EXPECT_THAT(Profile().SectionNames(PathOf(u"none.ini")), IsEmpty());
}

TEST_F(ProfileWin32Test, ListsSectionsBeyondTheFirstBuffer) {
  std::string bytes;
  TNameList names;
  // The 400 names come to 3890 characters, or 4290 with a terminator after each.
  for (int i = 0; i < 400; ++i) {
    const std::string name = "Section" + std::to_string(i);
    bytes += "[" + name + "]\r\n";
    names.Add(Utf8ToString(name));
  }
  Put(u"a.ini", bytes);
  EXPECT_EQ(Profile().SectionNames(PathOf(u"a.ini")), names);
}

TEST_F(ProfileWin32Test, ReadsValuesUpTo2047Characters) {
  // The blanks around the equals sign and the quotes are not part of the value, and the lookup as
  // a and K ignores case. Of the 3000 characters, 2047 come back.
  Put(u"a.ini", "[A]\r\nk = \"v\"\r\nlong=" + std::string(3000, 'x') + "\r\n");
  EXPECT_EQ(Profile().ReadString(PathOf(u"a.ini"), u"a", u"K", u"d"), u"v");
  EXPECT_EQ(Profile().ReadString(PathOf(u"a.ini"), u"A", u"long", u"d"), String(2047, u'x'));
  EXPECT_EQ(Profile().ReadString(PathOf(u"a.ini"), u"A", u"none", u"d"), u"d");
  EXPECT_EQ(Profile().ReadString(PathOf(u"none.ini"), u"A", u"k", u""), u"");
}

TEST_F(ProfileWin32Test, WriteCreatesTheFileButNotItsFolder) {
  ASSERT_TRUE(Profile().WriteString(PathOf(u"a.ini"), u"Control", u"K", u"1"));
  // Flushed first, so that the bytes compared next are those on disk.
  Profile().Flush(PathOf(u"a.ini"));
  EXPECT_EQ(Bytes(u"a.ini"), "[Control]\r\nK=1\r\n");
  EXPECT_EQ(Profile().ReadString(PathOf(u"a.ini"), u"Control", u"K", u""), u"1");

  const platform::TProfileWrite missing =
      Profile().WriteString(PathOf(u"missing\\a.ini"), u"Control", u"K", u"1");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.Error, platform::winerror::kPathNotFound);
  EXPECT_FALSE(fs::exists(root_ / "missing"));
}

}  // namespace
