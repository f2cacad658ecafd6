// The main window of the repair tool and its repair run. Toolkit-neutral: each front end builds
// the window from the measures below and calls btnExecClick when the button is pressed.
#pragma once

#include <functional>

#include "RunRecord.h"
#include "appinfo/aaAppIf.h"
#include "vcl/Forms.h"

class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* AOwner);

  // The repair run: bound to the click of btnExec. Keeps its record in LastRun and hands it to
  // OnRunEnd when the run has ended, also when an error ended it. A click while a run goes on (the
  // window answers while the run waits for its turn) does nothing.
  void btnExecClick(TObject* Sender);

  // How the run treats the database settings files; the window's own run unless the command line
  // asks for another.
  TRunMode RunMode = TRunMode::Window;
  TRunRecord LastRun;
  std::function<void(const TRunRecord&)> OnRunEnd;

  // Window measures, in pixels at 96 dots per inch; front ends scale them with the system's text
  // scaling.
  static constexpr char16_t Caption[] = u"ＤＲ４復旧ツール";
  static constexpr int ClientWidth = 370;
  static constexpr int ClientHeight = 97;
  static constexpr char16_t FontName[] = u"Tahoma";
  static constexpr int FontHeight = 13;
  static constexpr TControlSpec Label1{16, 19, 334, 16,
                                       u"ＤＲ４[2016年10月版]が起動できない現象を復旧します。"};
  static constexpr TControlSpec btnExec{264, 49, 75, 25, u"実行"};

  // Owned by the window, created and destroyed with it.
  TaaAppInfo* AppInfo;

 private:
  void Repair();
  TFolderOutcome RepairFolder(StringView Folder, StringView File);
  // Puts the writes so far in their files and lets the record tell them: a folder whose write did
  // not land is recorded with its error, and the first such file stops the run.
  void CommitWritten();
  void EndRun();

  bool FRunning = false;
};

// Constants of the repair run.
namespace Unit1 {
inline constexpr char16_t ProgramID[] = u"DR4DD";
inline constexpr char16_t SetupIniName[] = u"NLB_DR4.ini";
inline constexpr char16_t DbFolderKey[] = u"DbFolder";
inline constexpr char16_t DbIniName[] = u"DRKANYO.INI";
inline constexpr char16_t ControlSection[] = u"Control";
inline constexpr char16_t RepairKey[] = u"Update201610/CorporateNo";
inline constexpr char16_t RepairValue[] = u"1";
// A run commits its writes once this many folders wait in its record for theirs to land, so that
// the record goes out as the run goes and holds no more than these.
inline constexpr size_t FoldersPerCommit = 64;

inline constexpr char16_t StartMessage[] =
    u"平成28年 9月29日付Karvik Newsでご報告の現象の回避処理を行います。";
inline constexpr char16_t NotInstalledMessage[] = u"ＤＲ４がインストールされていません。";
// The turn between runs was held past the wait: nothing was written. Without a closing "。", as
// the error box ends each message with a full stop of its own.
inline constexpr char16_t TurnBusyMessage[] =
    u"ほかの修復がデータベースの設定ファイルを使用中のため、修復できませんでした。"
    u"しばらくしてからもう一度実行してください";
inline constexpr char16_t DoneMessage[] =
    u"回避処理が正常に終了しました。\r\nＤＲ４を起動してください。";
}  // namespace Unit1
