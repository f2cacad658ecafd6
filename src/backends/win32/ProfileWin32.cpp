// Profile files through the Windows profile functions themselves. A write takes the file's turn
// (Profile.h), writes through the profile functions, reads the bytes that landed back from disk
// and puts the original bytes back when they are not the original with the value written: the
// profile functions rewrite the whole file in place and report success whatever landed.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "platform/Seam.h"
#include "portable/ProfileWriteCheck.h"
#include "win32/Answering.h"
#include "win32/ProfileWin32.h"
#include "win32/UniqueHandle.h"

namespace platform {
namespace {

// Values are read into a buffer of this many characters, so at most 2047 come back.
constexpr DWORD kValueBufferChars = 2048;
// Tries at a busy turn start this far apart and slow down to the longest pause.
constexpr DWORD kFirstPauseMs = 10;
constexpr DWORD kLongestPauseMs = 200;
// Files are read and written this many bytes at a time.
constexpr DWORD kChunkBytes = 1 << 20;

const wchar_t* Wide(const String& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// The file the profile functions open for a name: a name with no folder and no drive is the
// Windows folder's file (measured under Wine: "a.ini" there, "Z:a.ini" and "sub/a.ini" from the
// current folders), and the name is normalized as GetFullPathNameW normalizes it before it is
// opened ("\\?\C:/DB/a.ini " opens C:\DB\a.ini). Nothing when it has no full name.
std::optional<String> ProfileFilePath(const String& file) {
  String name = file;
  if (file.find_first_of(u"\\/:") == String::npos) {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    name = String(reinterpret_cast<const char16_t*>(folder), length) + u"\\" + file;
  }
  std::u16string full(MAX_PATH, u'\0');
  for (;;) {
    const auto size = static_cast<DWORD>(full.size());
    const DWORD length =
        GetFullPathNameW(Wide(name), size, reinterpret_cast<wchar_t*>(full.data()), nullptr);
    if (length == 0) return std::nullopt;
    if (length < size) return full.substr(0, length);
    full.assign(length, u'\0');
  }
}

bool FlushProfile(const String& file) {
  return WritePrivateProfileStringW(nullptr, nullptr, nullptr, Wide(file)) != FALSE;
}

bool WriteProfile(const String& file, const String& section, const String& key,
                  const String& value) {
  return WritePrivateProfileStringW(Wide(section), Wide(key), Wide(value), Wide(file)) != FALSE;
}

OVERLAPPED TurnBytes() {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(kSettingsTurnOffset);
  at.OffsetHigh = static_cast<DWORD>(kSettingsTurnOffset >> 32);
  return at;
}

// True when both handles are of one file: the same volume and the same index on it.
bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

// Tries at something busy until a deadline: pauses that start short and grow to the longest.
class Patience {
 public:
  // How the pauses pass: sleeping, or answering the thread's windows, which a quit message ends.
  enum class Pausing { Asleep, Answering };

  explicit Patience(std::chrono::milliseconds wait, Pausing pausing = Pausing::Asleep)
      : deadline_(GetTickCount64() + static_cast<ULONGLONG>(wait.count())), pausing_(pausing) {}

  // Pauses before the next try; false, at once, when the deadline has passed, and when a quit
  // message ends an answering pause.
  bool Pause() {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline_) return false;
    const auto pause = static_cast<DWORD>(std::min<ULONGLONG>(pause_, deadline_ - now));
    pause_ = std::min(pause_ * 2, kLongestPauseMs);
    if (pausing_ == Pausing::Answering) {
      return win32::WaitAnswering(nullptr, std::chrono::milliseconds(pause)) != win32::Waited::Quit;
    }
    Sleep(pause);
    return true;
  }

 private:
  ULONGLONG deadline_;
  Pausing pausing_;
  DWORD pause_ = kFirstPauseMs;
};

// A write's turn at one settings file: the file open for reading and writing, a file that does
// not exist made empty (the profile functions read an empty file as they read a missing one, and
// write into it as into a new one), and the turn's bytes locked on that handle until the turn
// goes. The lock reaches other processes, other machines through their file server, and under
// Wine Linux processes as a POSIX write lock of the same bytes (measured: only the lock of a
// handle that may write becomes one).
class SettingsTurn {
 public:
  SettingsTurn(SettingsTurn&& other) noexcept
      : file_(std::move(other.file_)),
        io_(std::move(other.io_)),
        locked_(std::exchange(other.locked_, false)) {}
  SettingsTurn& operator=(SettingsTurn&&) = delete;
  ~SettingsTurn() {
    OVERLAPPED at = TurnBytes();
    if (locked_) UnlockFileEx(file_.Get(), 0, kTurnLengthLow, kTurnLengthHigh, &at);
  }

  // Waits up to `wait` for the file's turn; nothing, with the error code that says why, when the
  // file cannot be opened for writing, or is still another's turn when the wait ends.
  static std::optional<SettingsTurn> Take(const String& path, std::chrono::milliseconds wait,
                                          DWORD& error) {
    // Nothing is written yet: the window goes on answering while another holds the file.
    Patience patience(wait, Patience::Pausing::Answering);
    for (;;) {
      SettingsTurn turn;
      switch (turn.TryTake(path, patience, error)) {
        case Try::Held:
          return turn;
        case Try::Failed:
          return std::nullopt;
        case Try::Busy:
          if (!patience.Pause()) return std::nullopt;
          break;
      }
    }
  }

  // The whole file from its start; false, with the thread's last error set, when it cannot be
  // read or is larger than any settings file a run handles.
  bool ReadAll(std::string& bytes) const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(Io(), &size) ||
        !SetFilePointerEx(Io(), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
      return false;
    }
    if (static_cast<unsigned long long>(size.QuadPart) > kSettingsFileMaxBytes) return TooLarge();
    bytes.clear();
    for (;;) {
      const size_t filled = bytes.size();
      bytes.resize(filled + kChunkBytes);
      DWORD got = 0;
      if (!ReadFile(Io(), bytes.data() + filled, kChunkBytes, &got, nullptr)) return false;
      bytes.resize(filled + got);
      if (got == 0) return true;
      // It may have grown since its size was asked.
      if (bytes.size() > kSettingsFileMaxBytes) return TooLarge();
    }
  }

  // Makes the file hold exactly these bytes.
  bool Replace(std::string_view bytes) const {
    if (!SetFilePointerEx(Io(), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return false;
    for (size_t written = 0; written < bytes.size();) {
      DWORD put = 0;
      const auto wanted = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, kChunkBytes));
      if (!WriteFile(Io(), bytes.data() + written, wanted, &put, nullptr) || put == 0) {
        return false;
      }
      written += put;
    }
    return SetEndOfFile(Io()) != FALSE;
  }

  // Reads and writes from now on through a new handle of the file the name names: a file server
  // that went away and came back has forgotten the handles opened before. The turn stays with
  // the first handle.
  void OpenAgain(const String& path) {
    io_ = win32::UniqueHandle(CreateFileW(Wide(path), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  }

 private:
  static constexpr DWORD kTurnLengthLow = static_cast<DWORD>(kSettingsTurnLength);
  static constexpr DWORD kTurnLengthHigh = static_cast<DWORD>(kSettingsTurnLength >> 32);
  static constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

  enum class Try { Held, Busy, Failed };

  SettingsTurn() = default;

  static bool TooLarge() {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return false;
  }

  // Opens the file the name names and waits for its turn bytes; Busy when the name has come to
  // name another file meanwhile, or the file is open without sharing. `error` says why it is not
  // Held.
  Try TryTake(const String& path, Patience& patience, DWORD& error) {
    const HANDLE opened = CreateFileW(Wide(path), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = GetLastError();
    file_ = win32::UniqueHandle(opened);
    // A file another program has open without sharing (a profile function amid its write) is
    // busy, not gone.
    if (!file_) return error == ERROR_SHARING_VIOLATION ? Try::Busy : Try::Failed;
    for (;;) {
      OVERLAPPED at = TurnBytes();
      if (LockFileEx(file_.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                     kTurnLengthLow, kTurnLengthHigh, &at)) {
        locked_ = true;
        break;
      }
      error = GetLastError();
      // A file system without byte-range locks has no turns to take; the check of what landed
      // still guards the write.
      if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) break;
      if (error != ERROR_LOCK_VIOLATION || !patience.Pause()) return Try::Failed;
    }
    // A writer that replaced the file with a new one while this one waited (the Linux build
    // renames its new text over the old file) left the turn on a file the name no longer names:
    // the wait goes on, and should it end here, the turn never came.
    const win32::UniqueHandle named(
        CreateFileW(Wide(path), 0, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (named && SameFile(file_.Get(), named.Get())) return Try::Held;
    error = ERROR_LOCK_VIOLATION;
    return Try::Busy;
  }

  HANDLE Io() const { return io_ ? io_.Get() : file_.Get(); }

  // The handle that holds the turn, and the one opened again for reads and writes, if any.
  win32::UniqueHandle file_;
  win32::UniqueHandle io_;
  bool locked_ = false;
};

class Win32Profile final : public IProfile {
 public:
  explicit Win32Profile(win32::ProfileOptions options) : options_(std::move(options)) {
    if (!options_.write) options_.write = WriteProfile;
  }

  TNameList SectionNames(StringView file) override { return win32::ProfileNameList(file, nullptr); }

  String ReadString(StringView file, StringView section, StringView key,
                    StringView defaultValue) override {
    const String path(file), sectionName(section), keyName(key), fallback(defaultValue);
    wchar_t buffer[kValueBufferChars] = {};
    const DWORD length = GetPrivateProfileStringW(Wide(sectionName), Wide(keyName), Wide(fallback),
                                                  buffer, kValueBufferChars, Wide(path));
    return String(reinterpret_cast<const char16_t*>(buffer), length);
  }

  // The turn is held from the read of the original bytes to their check, and to their putting
  // back when the check fails. A failure answers the error code of the step that failed.
  TProfileWrite WriteString(StringView file, StringView section, StringView key,
                            StringView value) override {
    const String path(file), sectionName(section), keyName(key), text(value);
    SetLastError(ERROR_SUCCESS);
    const std::optional<String> target = ProfileFilePath(path);
    if (!target) return TProfileWrite::Failed(GetLastError());
    DWORD turnError = ERROR_SUCCESS;
    std::optional<SettingsTurn> turn = SettingsTurn::Take(*target, options_.turnWait, turnError);
    if (!turn) return TProfileWrite::Failed(turnError);
    std::string original;
    if (!turn->ReadAll(original)) return TProfileWrite::Failed(GetLastError());
    const auto check =
        portable::ProfileWriteCheck::For(original, sectionName, keyName, text, Get<ICodePage>());
    // A value that would not read back as written.
    if (!check) return TProfileWrite::Failed(ERROR_INVALID_PARAMETER);
    // The profile functions keep the file as they last read or wrote it and may write from that
    // though another program has changed the file since (measured under Wine: a change that kept
    // the file's size and time was lost); a flush lets go of it, so the write starts from the disk.
    static_cast<void>(FlushProfile(path));
    SetLastError(ERROR_SUCCESS);
    const bool written = options_.write(path, sectionName, keyName, text);
    const DWORD writeError = written ? ERROR_SUCCESS : GetLastError();
    // Whatever they still keep of the write goes into the file before it is read back.
    static_cast<void>(FlushProfile(path));
    std::string landed;
    const bool read = turn->ReadAll(landed);
    // What landed that is not what was written is met as a file server's failure is.
    const DWORD error = !written ? writeError : !read ? GetLastError() : ERROR_UNEXP_NET_ERR;
    if (written && read && check->Landed(landed)) return TProfileWrite::Succeeded();
    if (!read || landed != original) PutBack(*turn, *target, original);
    return TProfileWrite::Failed(error);
  }

  bool Flush(StringView file) override { return FlushProfile(String(file)); }

  bool Commit(std::vector<TWriteFailure>&) override { return true; }

 private:
  // Writes the original bytes back until they read back as they were, for as long as a turn is
  // waited for: a file server that went away in the middle of the write (restarted, failed over)
  // may be back within it, and a file left short on it is the user's settings lost. What the
  // profile functions kept of the undone write went with the flush after it.
  void PutBack(SettingsTurn& turn, const String& path, const std::string& original) const {
    Patience patience(options_.turnWait);
    std::string back;
    do {
      if (turn.Replace(original) && turn.ReadAll(back) && back == original) return;
      turn.OpenAgain(path);
    } while (patience.Pause());
  }

  win32::ProfileOptions options_;
};

}  // namespace

namespace win32 {

TNameList ProfileNameList(StringView file, const String* section) {
  const String path(file);
  // The list comes back as names each ended by a NUL; a buffer too small is reported as its size
  // minus two, so grow until the list fits.
  std::u16string buffer(1024, u'\0');
  DWORD length = 0;
  for (;;) {
    const auto size = static_cast<DWORD>(buffer.size());
    length = GetPrivateProfileStringW(section ? Wide(*section) : nullptr, nullptr, L"",
                                      reinterpret_cast<wchar_t*>(buffer.data()), size, Wide(path));
    if (length < size - 2) break;
    buffer.assign(buffer.size() * 2, u'\0');
  }
  buffer.resize(length);
  return TNameList::FromNulEnded(std::move(buffer));
}

std::unique_ptr<IProfile> NewProfile(ProfileOptions options) {
  return std::make_unique<Win32Profile>(std::move(options));
}

}  // namespace win32

IProfile& IProfile::Native() {
  static Win32Profile instance{win32::ProfileOptions{}};
  return instance;
}

}  // namespace platform
