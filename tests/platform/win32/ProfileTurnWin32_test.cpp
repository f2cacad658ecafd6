// A write of the Windows profile service on real files: it takes the file's turn (a byte-range
// lock far beyond its end, which other handles, processes and machines see), writes through the
// real profile functions, and puts the original bytes back when what landed lost anything. The
// write that goes wrong is a stand-in for the profile functions' write that calls the real one and
// then damages the file as a dying server or another machine's write does.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "base/ssExcept.h"
#include "platform/Profile.h"
#include "platform/Seam.h"
#include "platform/win32/Win32TestSupport.h"
#include "support/Matchers.h"
#include "vcl/IniFiles.h"
#include "win32/ProfileWin32.h"
#include "win32/UniqueHandle.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::kSettingsTurnLength;
using platform::kSettingsTurnOffset;

constexpr char16_t kSection[] = u"Control";
constexpr char16_t kKey[] = u"Update201610/CorporateNo";
const std::string kOriginal =
    "[System]\r\nName=Keiri\r\nPath=C:\\QOR\r\n\r\n[Control]\r\nMode=2\r\n";

const wchar_t* Wide(const String& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

platform::win32::UniqueHandle OpenShared(const String& path) {
  return platform::win32::UniqueHandle(CreateFileW(
      Wide(path), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
}

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Locks bytes of the file on a handle of its own; 0 when locked (and let go at once), else the
// error.
DWORD TryLock(const String& path, uint64_t offset, DWORD length) {
  const auto file = OpenShared(path);
  if (!file) return GetLastError();
  OVERLAPPED at = At(offset);
  if (!LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0,
                  &at)) {
    return GetLastError();
  }
  UnlockFileEx(file.Get(), 0, length, 0, &at);
  return 0;
}

// Another writer's turn at a file, held until Release.
class TurnHolder {
 public:
  explicit TurnHolder(const String& path) : file_(OpenShared(path)) {
    OVERLAPPED at = At(kSettingsTurnOffset);
    held_ =
        file_ && LockFileEx(file_.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, kSettingsTurnLength, 0, &at);
  }
  ~TurnHolder() { Release(); }
  bool Held() const { return held_; }
  void Release() {
    OVERLAPPED at = At(kSettingsTurnOffset);
    if (held_) UnlockFileEx(file_.Get(), 0, kSettingsTurnLength, 0, &at);
    held_ = false;
    file_.Reset();
  }

 private:
  platform::win32::UniqueHandle file_;
  bool held_ = false;
};

// Writes bytes as the whole file through a handle of its own, as another program would.
void Overwrite(const String& path, std::string_view bytes) {
  const auto file = OpenShared(path);
  ASSERT_TRUE(file);
  DWORD put = 0;
  ASSERT_TRUE(
      ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
  ASSERT_TRUE(SetEndOfFile(file.Get()));
}

bool RealWrite(const String& file, const String& section, const String& key, const String& value) {
  return WritePrivateProfileStringW(Wide(section), Wide(key), Wide(value), Wide(file)) != FALSE;
}

class ProfileTurnWin32Test : public testing::Test {
 protected:
  ~ProfileTurnWin32Test() override {
    // The profile functions may keep the file cached; let go of it before the folder goes.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, Wide(path_));
  }

  std::unique_ptr<platform::IProfile> Profile(std::chrono::milliseconds wait,
                                              platform::win32::ProfileWriteCall write = {}) {
    return platform::win32::NewProfile({wait, std::move(write)});
  }
  void Put(std::string_view bytes) { testsupport::WriteFile(File(), bytes); }
  std::string Bytes() const { return testsupport::ReadFile(File()); }
  fs::path File() const { return folder_.Path() / "DRKANYO.INI"; }

  win32test::TempFolder folder_;
  const String path_ = folder_.Text() + u"\\DRKANYO.INI";
};

TEST_F(ProfileTurnWin32Test, AFileHeldPastTheWaitIsNotWrittenAndTheErrorNamesIt) {
  Put(kOriginal);
  TurnHolder other(path_);
  ASSERT_TRUE(other.Held());
  const auto profile = Profile(300ms);
  const platform::TProfileWrite written = profile->WriteString(path_, kSection, kKey, u"1");
  EXPECT_FALSE(written);
  EXPECT_EQ(written.Error, static_cast<uint32_t>(ERROR_LOCK_VIOLATION));
  EXPECT_EQ(Bytes(), kOriginal);

  platform::ScopedService<platform::IProfile> service(*profile);
  TIniFile db(path_);
  EXPECT_THAT([&] { db.WriteString(kSection, kKey, u"1"); },
              Raises<EIniFileException>(Format(SIniFileWriteError, {path_}) +
                                        u" (他のプログラムが使用中)"));
  EXPECT_EQ(Bytes(), kOriginal);
}

// While a write waits for its file's turn, the thread's windows go on answering; a quit message
// (the window closed meanwhile) ends the wait at once, nothing written, and stays for the loop
// that ends the program.
TEST_F(ProfileTurnWin32Test, TheWindowsAnswerWhileAWriteWaitsForItsTurn) {
  Put(kOriginal);
  TurnHolder other(path_);
  ASSERT_TRUE(other.Held());
  const win32test::AnsweringWindow window;
  ASSERT_TRUE(window.Valid());
  ASSERT_TRUE(window.Post());
  const auto profile = Profile(300ms);
  EXPECT_FALSE(profile->WriteString(path_, kSection, kKey, u"1"));
  EXPECT_EQ(window.Answered(), 1) << "the window's message waited with the write";

  PostQuitMessage(7);
  const auto patient = Profile(20s);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(patient->WriteString(path_, kSection, kKey, u"1"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  MSG quit{};
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 7U);
  EXPECT_EQ(Bytes(), kOriginal);
}

TEST_F(ProfileTurnWin32Test, AFileReleasedWithinTheWaitIsWrittenAfterTheRelease) {
  Put(kOriginal);
  TurnHolder other(path_);
  ASSERT_TRUE(other.Held());
  std::atomic<bool> released{false};
  bool writtenAfterRelease = false;
  const auto profile = Profile(
      10s, [&](const String& file, const String& section, const String& key, const String& value) {
        writtenAfterRelease = released;
        return RealWrite(file, section, key, value);
      });
  std::thread releaser([&] {
    std::this_thread::sleep_for(300ms);
    released = true;
    other.Release();
  });
  EXPECT_TRUE(profile->WriteString(path_, kSection, kKey, u"1"));
  releaser.join();
  EXPECT_TRUE(writtenAfterRelease) << "the write did not wait for the turn";
  EXPECT_EQ(profile->ReadString(path_, kSection, kKey, u""), u"1");
  EXPECT_EQ(profile->ReadString(path_, u"System", u"Path", u""), u"C:\\QOR");
}

// The turn is the very bytes every build locks, held from before the write to after its check,
// and given back when the write ends; the text itself stays open to others.
TEST_F(ProfileTurnWin32Test, TheTurnBytesAreHeldThroughTheWriteAndGivenBackAfter) {
  Put(kOriginal);
  DWORD turnDuringWrite = 0, beforeTurn = 1, afterTurn = 1;
  std::string textDuringWrite;
  const auto profile = Profile(
      10s, [&](const String& file, const String& section, const String& key, const String& value) {
        turnDuringWrite = TryLock(path_, kSettingsTurnOffset, kSettingsTurnLength);
        beforeTurn = TryLock(path_, kSettingsTurnOffset - 1, 1);
        afterTurn = TryLock(path_, kSettingsTurnOffset + kSettingsTurnLength, 1);
        textDuringWrite = Bytes();
        return RealWrite(file, section, key, value);
      });
  EXPECT_TRUE(profile->WriteString(path_, kSection, kKey, u"1"));
  EXPECT_EQ(turnDuringWrite, static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  EXPECT_EQ(beforeTurn, 0u);
  EXPECT_EQ(afterTurn, 0u);
  EXPECT_EQ(textDuringWrite, kOriginal);
  EXPECT_EQ(TryLock(path_, kSettingsTurnOffset, kSettingsTurnLength), 0u);
}

// What went wrong between the profile functions' write and the read-back: the original bytes are
// back, the write fails, and a read through the service does not answer the undone value. Its
// error is that of the profile functions when they report one, else the failure of what landed.
TEST_F(ProfileTurnWin32Test, AWriteThatDidNotLandWholeIsPutBack) {
  const struct Fault {
    const char* what;
    std::function<bool(const String& file)> write;
    DWORD error = ERROR_UNEXP_NET_ERR;
  } faults[] = {
      {"the file emptied after the write",
       [](const String& file) {
         RealWrite(file, kSection, kKey, u"1");
         Overwrite(file, "");
         return true;
       }},
      {"the file torn in the middle",
       [this](const String& file) {
         RealWrite(file, kSection, kKey, u"1");
         const std::string landed = Bytes();
         Overwrite(file, landed.substr(0, landed.size() / 2));
         return true;
       }},
      // Another machine's write made from the file as it read it, short.
      {"a section lost",
       [](const String& file) {
         RealWrite(file, kSection, kKey, u"1");
         Overwrite(file, "[Control]\r\nMode=2\r\nUpdate201610/CorporateNo=1\r\n");
         return true;
       }},
      {"reported done with nothing written", [](const String&) { return true; }},
      {"reported failed after writing half",
       [](const String& file) {
         Overwrite(file, kOriginal.substr(0, kOriginal.size() / 2));
         SetLastError(ERROR_DISK_FULL);
         return false;
       },
       ERROR_DISK_FULL},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    Put(kOriginal);
    const auto profile = Profile(10s, [&](const String& file, const String&, const String&,
                                          const String&) { return fault.write(file); });
    const platform::TProfileWrite written = profile->WriteString(path_, kSection, kKey, u"1");
    EXPECT_FALSE(written);
    EXPECT_EQ(written.Error, static_cast<uint32_t>(fault.error));
    EXPECT_EQ(Bytes(), kOriginal);
    EXPECT_EQ(profile->ReadString(path_, kSection, kKey, u"none"), u"none");
    EXPECT_EQ(profile->ReadString(path_, u"System", u"Name", u""), u"Keiri");
  }
}

// A file that did not exist is made empty for its turn, and left empty (read as no file at all)
// when the write into it does not land.
TEST_F(ProfileTurnWin32Test, ANewFileWhoseWriteDidNotLandIsLeftEmpty) {
  const auto profile = Profile(
      10s, [](const String& file, const String& section, const String& key, const String& value) {
        RealWrite(file, section, key, value);
        Overwrite(file, "[Contr");
        return true;
      });
  EXPECT_FALSE(profile->WriteString(path_, kSection, kKey, u"1"));
  EXPECT_TRUE(fs::exists(File()));
  EXPECT_EQ(Bytes(), "");
  EXPECT_TRUE(profile->SectionNames(path_).empty());
}

// The profile functions keep what they last read of a file; a change another program made since,
// which kept the file's size and time, must not be written over from that.
TEST_F(ProfileTurnWin32Test, AWriteStartsFromTheFileOnDiskNotFromWhatWasReadBefore) {
  // A time that the file keeps exactly as set (Wine's file times are finer than Windows' own).
  const FILETIME time{0x12345600, 0x01D9B000};
  const auto setTime = [&] {
    const auto file = OpenShared(path_);
    ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &time));
  };
  Put("[System]\r\nA=1\r\n[Control]\r\nMode=2\r\n");
  setTime();
  const auto profile = Profile(10s);
  EXPECT_EQ(profile->ReadString(path_, u"System", u"A", u""), u"1");
  Overwrite(path_, "[System]\r\nB=2\r\n[Control]\r\nMode=3\r\n");
  setTime();
  EXPECT_TRUE(profile->WriteString(path_, kSection, kKey, u"1"));
  EXPECT_EQ(Bytes(), "[System]\r\nB=2\r\n[Control]\r\nMode=3\r\nUpdate201610/CorporateNo=1\r\n");
}

// The name came to name another file while the write waited for the old file's turn (the Linux
// build renames a new file over the old one; here the folder is renamed, which Wine allows with
// files open in it): the write goes into the file the name names now, in that file's turn.
TEST_F(ProfileTurnWin32Test, AFileReplacedDuringTheWaitIsWrittenAsItIsNow) {
  const fs::path data = folder_.Path() / "Data";
  testsupport::WriteFile(data / "DRKANYO.INI", kOriginal);
  const String path = win32test::ToText(data.wstring()) + u"\\DRKANYO.INI";
  TurnHolder other(path);
  ASSERT_TRUE(other.Held());
  const auto profile = Profile(10s);
  bool written = false;
  std::thread writer([&] { written = profile->WriteString(path, kSection, kKey, u"1"); });
  // The writer opens the old file and waits at its turn.
  std::this_thread::sleep_for(500ms);
  const bool moved = MoveFileExW(Wide(win32test::ToText(data.wstring())),
                                 Wide(folder_.Text() + u"\\Old"), 0) != FALSE;
  if (moved) testsupport::WriteFile(data / "DRKANYO.INI", "[System]\r\nName=Replaced\r\n");
  other.Release();
  writer.join();
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, Wide(path));
  if (!moved) GTEST_SKIP() << "this system does not rename a folder with a file open in it";
  EXPECT_TRUE(written);
  EXPECT_EQ(testsupport::ReadFile(data / "DRKANYO.INI"),
            "[System]\r\nName=Replaced\r\n[Control]\r\nUpdate201610/CorporateNo=1\r\n");
  EXPECT_EQ(testsupport::ReadFile(folder_.Path() / "Old" / "DRKANYO.INI"), kOriginal);
}

TEST_F(ProfileTurnWin32Test, AFileLargerThanAnySettingsFileIsNotWritten) {
  Put(kOriginal);
  {
    const auto file = OpenShared(path_);
    LARGE_INTEGER size{};
    size.QuadPart = platform::kSettingsFileMaxBytes + 1;
    ASSERT_TRUE(SetFilePointerEx(file.Get(), size, nullptr, FILE_BEGIN) &&
                SetEndOfFile(file.Get()));
  }
  const platform::TProfileWrite written = Profile(10s)->WriteString(path_, kSection, kKey, u"1");
  EXPECT_FALSE(written);
  EXPECT_EQ(written.Error, static_cast<uint32_t>(ERROR_FILE_TOO_LARGE));
  EXPECT_EQ(fs::file_size(File()), platform::kSettingsFileMaxBytes + 1);
}

}  // namespace
