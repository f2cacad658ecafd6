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
String ProgramPath(const char* Argv0) {
  if (Argv0 && *Argv0) return Utf8ToString(Argv0);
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
    case TPrefixAccess::UntrustedWay:
      return Format(
          u"Wine プレフィックス %s へのパスには、ほかのユーザーが変更できる %s があるため、root "
          u"では修復しません (the way to the Wine prefix %s passes %s, which other users may "
          u"change, so root does not repair it)",
          {prefix, Owner.Reason, prefix, Owner.Reason});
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

// Runs the tool with the rights of the prefix's owner: root on another user's prefix hands the
// run to the owner's side and keeps the log; anyone else runs it here. The prefix is
// opened once, before anything of it is read.
int RunAsPrefixOwner(const std::vector<String>& Args, TToolHostPosix& Host) {
  const TCommandLine line = ParseCommandLine(Args);
  // Wrong arguments and the usage touch no prefix; RunTool answers them as always.
  if (!line.Error.empty() || line.Help) return RunTool(Args, Host);
  const platform::TPrefixOwner owner = platform::FindPrefixOwner();
  if (const String refusal = Refusal(owner); !refusal.empty()) {
    Host.Err(ErrorLine(StringToUtf8(refusal)));
    return ExitStopped;
  }
  platform::UsePrefixFound(owner);
  if (owner.Access != TPrefixAccess::TakeOwner) return RunTool(Args, Host);
  // The log is the administrator's, such as one on a share that only root may write: root opens
  // it and writes the records the owner's side sends.
  if (!line.LogFile.empty()) Host.OpenLogAhead(line.LogFile);
  const platform::TOwnersSideEnd end = platform::RunOnOwnersSide(
      owner,
      [&](const platform::TRecordWriter& Send) {
        Host.SendLogThrough(Send);
        return RunTool(Args, Host);
      },
      [&](std::string_view Record) { return Host.WriteToLogAhead(Record); },
      [&](const String& Failure) {
        const String name = OwnerName(owner);
        Host.Err(ErrorLine(StringToUtf8(
            Format(u"Wine プレフィックス %s の所有者 %s の権限に切り替えられません (cannot take "
                   u"the rights of %s, the owner of the Wine prefix %s): %s",
                   {owner.Prefix, name, name, owner.Prefix, Failure}))));
        return static_cast<int>(ExitStopped);
      },
      ExitStopped);
  if (!end.Failure.empty()) {
    const String name = OwnerName(owner);
    Host.Err(
        ErrorLine(StringToUtf8(Format(u"Wine プレフィックス %s の所有者 %s としての実行が"
                                      u"終わりませんでした (the run as %s, the owner of the "
                                      u"Wine prefix %s, did not end on its own): %s",
                                      {owner.Prefix, name, name, owner.Prefix, end.Failure}))));
  }
  return end.ExitCode;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<String> args = TToolHostPosix::Arguments(argc, argv);
  const String title = ApplicationTitleFromPath(ProgramPath(argc > 0 ? argv[0] : nullptr));
  TToolHostPosix host(
      [&](const TPrepareForm& Prepare) {
        if (const std::optional<int> exitCode = RunGtkFrontEnd(argc, argv, title, Prepare)) {
          return *exitCode;
        }
        TFrontEndText frontEnd(std::cin, std::cout, title);
        return RunMainForm(frontEnd, Prepare);
      },
      [&](std::string_view Text) {
        return ShowGtkErrorBox(argc, argv, title, Utf8ToString(Text));
      });
  return RunAsPrefixOwner(args, host);
}
