// Prints every property of the application information component for each program ID given, and
// the list of every program ID it knows, as UTF-8 text: the same lines from the Linux build on a
// Wine prefix and from the Windows build under Wine in that prefix.
//
//   appinfo_probe ID...
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <functional>
#include <string>

#include "appinfo/aaAppIf.h"
#include "base/ssExcept.h"

namespace {

std::string Bool(bool value) {
  return value ? "True" : "False";
}

// One line "name=value", or "name!error message" when the read raised.
void Line(std::string& out, const char* name, const std::function<std::string()>& read) {
  try {
    out += std::string(name) + "=" + read() + "\n";
  } catch (const Exception& e) {
    out += std::string(name) + "!" + StringToUtf8(e.Message()) + "\n";
  }
}

std::string Text(const String& text) {
  return StringToUtf8(text);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::string out;
  try {
    TaaAppInfo info(nullptr);
    for (int i = 1; i < argc; ++i) {
      info.SetProgramID(Utf8ToString(argv[i]));
      out += "[" + Text(info.ProgramID()) + "]\n";
      Line(out, "IsInstalled", [&] { return Bool(info.IsInstalled()); });
      Line(out, "AppDir", [&] { return Text(info.AppDir()); });
      Line(out, "CmdLine", [&] { return Text(info.CmdLine()); });
      Line(out, "AppName", [&] { return Text(info.AppName()); });
      Line(out, "IConName", [&] { return Text(info.IConName()); });
      Line(out, "IConIndex", [&] { return std::to_string(info.IConIndex()); });
      Line(out, "IsDotNetApp", [&] { return Bool(info.IsDotNetApp()); });
      Line(out, "DotNetAppCommand", [&] { return Text(info.DotNetAppCommand()); });
      Line(out, "DotNetAppParam", [&] { return Text(info.DotNetAppParam()); });
      Line(out, "Version", [&] { return Text(info.Version().VersionString()); });
      Line(out, "DispVersion", [&] { return Text(info.Version().DispVersionString()); });
    }
    Line(out, "ProgramIDs", [] {
      std::string ids;
      for (const String& id : TaaAppInfo::GetProgramIDs()) ids += "[" + Text(id) + "]";
      return ids;
    });
  } catch (const Exception& e) {
    out += "error " + StringToUtf8(e.Message()) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
