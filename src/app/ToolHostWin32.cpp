#include "ToolHostWin32.h"

#include <lmcons.h>
#include <shellapi.h>

#include <algorithm>
#include <string>

#include "base/ssExcept.h"

namespace {

constexpr char16_t SLogWriteError[] =
    u"ログファイル '%s' に書き込めません (cannot write the log): %s (%d)";

String SystemMessage(DWORD Error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, Error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  String message(text, text + length);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n' ||
                              message.back() == u' ' || message.back() == u'.')) {
    message.pop_back();
  }
  return message;
}

// A zero-terminated text of the system as the tool's text.
String FromWide(const wchar_t* Text) {
  const std::wstring text(Text);
  return String(text.begin(), text.end());
}

Exception LogError(StringView Path, DWORD Error) {
  return Exception(
      Format(SLogWriteError, {Path, SystemMessage(Error), Utf8ToString(std::to_string(Error))}));
}

bool WriteAll(HANDLE File, std::string_view Bytes) {
  while (!Bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(Bytes.size(), 1u << 20));
    if (!WriteFile(File, Bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    Bytes.remove_prefix(written);
  }
  return true;
}

// A log a support desk opens in Notepad: CR LF line ends.
std::string WithCrLf(std::string_view Text) {
  std::string lines;
  for (const char c : Text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
}

class TWin32Log final : public TRunLog {
 public:
  TWin32Log(String Path, HANDLE File) : FPath(std::move(Path)), FFile(File) {}
  ~TWin32Log() override { CloseHandle(FFile); }
  TWin32Log(const TWin32Log&) = delete;
  TWin32Log& operator=(const TWin32Log&) = delete;

  // Runs on other machines append to a log on a share at the same moment: the whole file is
  // locked while one record (and a new file's byte order mark) goes in, so that records never
  // interleave and the mark is written once. Where the file system keeps no locks, the appending
  // writes stay.
  void Append(std::string_view Text) override {
    OVERLAPPED whole{};
    const bool locked = LockFileEx(FFile, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
    if (!locked && GetLastError() != ERROR_NOT_SUPPORTED &&
        GetLastError() != ERROR_INVALID_FUNCTION) {
      throw LogError(FPath, GetLastError());
    }
    // A new log starts with the UTF-8 byte order mark, by which Notepad of older Windows knows it
    // for UTF-8 and not the ANSI code page.
    LARGE_INTEGER size{};
    std::string bytes = WithCrLf(Text);
    if (GetFileSizeEx(FFile, &size) && size.QuadPart == 0) bytes.insert(0, "\xEF\xBB\xBF");
    const bool written = WriteAll(FFile, bytes) && FlushFileBuffers(FFile);
    const DWORD error = GetLastError();
    if (locked) UnlockFileEx(FFile, 0, MAXDWORD, MAXDWORD, &whole);
    if (!written) throw LogError(FPath, error);
  }

 private:
  String FPath;
  HANDLE FFile;
};

}  // namespace

TToolHostWin32::~TToolHostWin32() {
  if (FConsole) CloseHandle(FConsole);
}

HANDLE TToolHostWin32::ParentConsole() {
  if (!FAttached) {
    FAttached = true;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
      FConsole = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      if (FConsole == INVALID_HANDLE_VALUE) FConsole = nullptr;
    }
  }
  return FConsole;
}

bool TToolHostWin32::Write(DWORD Which, std::string_view Text) {
  // A file or pipe the parent handed over as the standard handle comes first; a handle that
  // takes nothing (none given, or one that names no console of ours) gives way to the parent's
  // console.
  const HANDLE given = GetStdHandle(Which);
  if (given && given != INVALID_HANDLE_VALUE && WriteTo(given, Text)) return true;
  const HANDLE console = ParentConsole();
  return console && WriteTo(console, Text);
}

bool TToolHostWin32::WriteTo(HANDLE Target, std::string_view Text) {
  DWORD mode = 0;
  if (!GetConsoleMode(Target, &mode)) return WriteAll(Target, Text);
  // A console shows UTF-16 whatever its code page.
  const String text = Utf8ToString(Text);
  const std::wstring wide(text.begin(), text.end());
  DWORD written = 0;
  return WriteConsoleW(Target, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

void TToolHostWin32::WindowError(std::string_view Text) {
  if (Write(STD_ERROR_HANDLE, Text)) return;
  const String text = Utf8ToString(Text);
  const std::wstring wideText(text.begin(), text.end());
  const std::wstring wideTitle(FTitle.begin(), FTitle.end());
  MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(), MB_OK | MB_ICONERROR);
}

std::unique_ptr<TRunLog> TToolHostWin32::OpenLog(StringView Path) {
  const std::wstring wide(Path.begin(), Path.end());
  const HANDLE file = CreateFileW(wide.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw LogError(Path, GetLastError());
  return std::make_unique<TWin32Log>(String(Path), file);
}

String TToolHostWin32::ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &size) ? FromWide(name) : String();
}

String TToolHostWin32::UserName() {
  wchar_t name[UNLEN + 1] = {};
  DWORD size = UNLEN + 1;
  return GetUserNameW(name, &size) ? FromWide(name) : String();
}

std::vector<String> TToolHostWin32::Arguments() {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<String> args;
  for (int i = 1; words && i < count; ++i) args.push_back(FromWide(words[i]));
  if (words) LocalFree(words);
  return args;
}
