// Prints what the Windows profile functions read back from a file, in the dump form shared with
// the Linux implementation, and applies writes through them.
//
//   profile_probe dump <ini> <queries|->    the dump, UTF-8 on standard output
//   profile_probe write <ini> <writes>      each write in order; prints "ok" or "failed" per write
//
// Several commands may follow one another on one command line (Wine starts once); each one's
// output ends with the line "=== end".
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>  // needs the types of windows.h

#include <cstdio>
#include <string>

#include "parity/ProfileDump.h"
#include "platform/Profile.h"
#include "win32/ProfileWin32.h"

namespace {

const wchar_t* Wide(const String& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Sections and values through the profile seam's Windows implementation; the key list, which
// the seam does not offer, straight from GetPrivateProfileStringW with a key of NULL.
class WindowsReader final : public profiledump::Reader {
 public:
  explicit WindowsReader(String file) : file_(std::move(file)) {}

  std::vector<String> Sections() override {
    const TNameList names = platform::IProfile::Native().SectionNames(file_);
    return {names.begin(), names.end()};
  }

  std::vector<String> Keys(StringView section) override {
    const String sectionName(section);
    const TNameList names = platform::win32::ProfileNameList(file_, &sectionName);
    return {names.begin(), names.end()};
  }

  String Value(StringView section, StringView key, StringView defaultValue) override {
    return platform::IProfile::Native().ReadString(file_, section, key, defaultValue);
  }

 private:
  String file_;
};

std::string ReadAll(const String& path) {
  std::string bytes;
  if (FILE* f = _wfopen(Wide(path), L"rb")) {
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    std::fclose(f);
  }
  return bytes;
}

int Usage() {
  std::fputs("usage: profile_probe {dump <ini> <queries|-> | write <ini> <writes>}...\n", stderr);
  return 2;
}

String Arg(const wchar_t* arg) {
  return String(reinterpret_cast<const char16_t*>(arg));
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 4 || (argc - 1) % 3 != 0) return Usage();
  _setmode(_fileno(stdout), _O_BINARY);
  std::string out;
  for (int i = 1; i + 2 < argc; i += 3) {
    const std::wstring command = argv[i];
    const String file = Arg(argv[i + 1]);
    const String extra = Arg(argv[i + 2]);
    if (command == L"dump") {
      WindowsReader reader(file);
      out +=
          profiledump::Dump(reader, profiledump::ParseQueries(extra == u"-" ? "" : ReadAll(extra)));
    } else if (command == L"write") {
      for (const auto& write : profiledump::ParseWrites(ReadAll(extra))) {
        const bool ok =
            platform::IProfile::Native().WriteString(file, write.section, write.key, write.value);
        out += ok ? "ok\n" : "failed\n";
      }
      platform::IProfile::Native().Flush(file);
    } else {
      return Usage();
    }
    out += "=== end\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
