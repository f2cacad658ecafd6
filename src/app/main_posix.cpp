// Entry point of the Linux tool: the GTK window when a display opens (its module loaded only
// then), else the text front end on the terminal. Either works on the Windows environment of the
// Wine prefix, with the rights of the prefix's owner.
#include <iostream>
#include <optional>

#include "CommandLine.h"
#include "FrontEndCommon.h"
#include "FrontEndLoader.h"
#include "FrontEndText.h"
#include "ToolHostPosix.h"
#include "platform/Library.h"
#include "platform/PrefixOwner.h"

namespace {

using platform::TPrefixAccess;

// The name the program was started under, as Windows reports its module's file name.
String ProgramPath(const char* argv0) {
  if (argv0 && *argv0) return Utf8ToString(argv0);
  return platform::ILibrary::Native().ExeFileName();
}

String OwnerName(const platform::TPrefixOwner& Owner) {
  return Owner.User.empty() ? u"uid " + IntToStr(Owner.Uid) : Owner.User;
}

// Why the tool does not run on the prefix; empty when it may.
String Refusal(const platform::TPrefixOwner& Owner) {
  const StringView prefix = Owner.Prefix;
  switch (Owner.Access) {
    case TPrefixAccess::Own:
    case TPrefixAccess::TakeOwner:
      return {};
    case TPrefixAccess::NotOwner: {
      const String owner = OwnerName(Owner);
      return Format(
          u"Wine プレフィックス %s の所有者は %s です。所有者として実行してください "
          u"(the Wine prefix %s is not owned by you but by %s)",
          {prefix, owner, prefix, owner});
    }
    case TPrefixAccess::NoPrefix:
      return Format(u"Wine プレフィックス %s を使えません (cannot use the Wine prefix %s): %s",
                    {prefix, prefix, Owner.Reason});
    case TPrefixAccess::OthersMayWrite:
      return Format(
          u"Wine プレフィックス %s にはほかのユーザーも書き込めるため、root では修復しません "
          u"(other users may write into the Wine prefix %s, so root does not repair it)",
          {prefix, prefix});
    case TPrefixAccess::UnknownOwner: {
      const String owner = OwnerName(Owner);
      return Format(
          u"Wine プレフィックス %s の所有者 (%s) はユーザーとして登録されていません "
          u"(the owner of the Wine prefix %s, %s, has no user entry)",
          {prefix, owner, prefix, owner});
    }
  }
  return {};
}

// Makes the run act with the rights of the prefix's owner, before anything of the prefix is read;
// the exit code when the tool must stop instead.
std::optional<int> ActAsPrefixOwner(const TCommandLine& Line, TToolHostPosix& Host) {
  // Wrong arguments and the usage touch no prefix; RunTool answers them as always.
  if (!Line.Error.empty() || Line.Help) return std::nullopt;
  const platform::TPrefixOwner owner = platform::FindPrefixOwner();
  if (const String refusal = Refusal(owner); !refusal.empty()) {
    Host.Err("DR4Recovery: " + StringToUtf8(refusal) + '\n');
    return ExitStopped;
  }
  if (owner.Access != TPrefixAccess::TakeOwner) return std::nullopt;
  // The log is the administrator's, such as one on a share that only root may write: opened with
  // root's rights, it is the one thing root opens. Once the ids change, the kernel makes the
  // process undumpable, so the owner cannot take its descriptor over.
  if (!Line.LogFile.empty()) Host.OpenLogAhead(Line.LogFile);
  if (const String failure = platform::TakePrefixOwnersIdentity(owner); !failure.empty()) {
    const String name = OwnerName(owner);
    Host.Err("DR4Recovery: " +
             StringToUtf8(Format(u"Wine プレフィックス %s の所有者 %s の権限に切り替えられません "
                                 u"(cannot take the rights of %s, the owner of the Wine prefix "
                                 u"%s): %s",
                                 {owner.Prefix, name, name, owner.Prefix, failure})) +
             '\n');
    return ExitStopped;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<String> args = TToolHostPosix::Arguments(argc, argv);
  TToolHostPosix host([&](const TPrepareForm& prepare) {
    const String title = ApplicationTitleFromPath(ProgramPath(argc > 0 ? argv[0] : nullptr));
    if (const std::optional<int> exitCode = RunGtkFrontEnd(argc, argv, title, prepare)) {
      return *exitCode;
    }
    TFrontEndText frontEnd(std::cin, std::cout, title);
    return RunMainForm(frontEnd, prepare);
  });
  if (const std::optional<int> stopped = ActAsPrefixOwner(ParseCommandLine(args), host)) {
    return *stopped;
  }
  return RunTool(args, host);
}
