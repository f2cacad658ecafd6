#include "Unit1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Seam.h"
#include "support/FakeCommonFolder.h"
#include "support/FakeFileSystem.h"
#include "support/FakeFrontEnd.h"
#include "support/FakeProfile.h"
#include "support/FakeRegistry.h"
#include "sysinfo/aaDotNetAppInfo.h"

namespace {

using testing::ElementsAre;
using Event = FakeFrontEnd::Event;
using Kind = FakeFrontEnd::Kind;

constexpr char16_t kEntry[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\UnInstall\\DR4DD";
constexpr char16_t kSetupIni[] = u"C:\\QOR\\DR4\\NLB_DR4.ini";

const Event kStart{Kind::Message, Unit1::StartMessage};
const Event kDone{Kind::Message, Unit1::DoneMessage};
const Event kNotInstalled{Kind::Message, Unit1::NotInstalledMessage};
const Event kClosed{Kind::Close, u""};

Event ErrorBox(StringView text) {
  return {Kind::Error, String(text)};
}

// The product registered in C:\QOR\DR4 with its setup marker, and the run pressed as a front end
// presses it.
class RepairRun : public testing::Test {
 protected:
  RepairRun() {
    FreeDotNetSysArray();
    registry
        .SetString(kEntry, u"QORVersionString", u"2016年10月版", platform::REG_SZ_TYPE,
                   FakeRegistry::View::Wow32)
        .SetString(kEntry, u"InstallDirectory", u"C:\\QOR\\DR4", platform::REG_SZ_TYPE,
                   FakeRegistry::View::Wow32);
    files.AddFile(u"C:\\QOR\\DR4\\QORSetup.ini");
  }
  ~RepairRun() override { FreeDotNetSysArray(); }

  void Press() {
    Application::HandleEvent([this] { form.btnExecClick(nullptr); });
  }

  // The writes the run made, without the flushes.
  std::vector<FakeProfile::Call> Writes() const {
    std::vector<FakeProfile::Call> writes;
    for (const auto& call : profiles.Calls()) {
      if (call.kind == FakeProfile::Call::Kind::Write) writes.push_back(call);
    }
    return writes;
  }

  static FakeProfile::Call Repair(StringView file, bool ok = true) {
    return FakeProfile::WriteCall(file, u"Control", u"Update201610/CorporateNo", u"1", ok);
  }

  ScopedCommonFolder common{u""};
  FakeRegistry registry;
  FakeFileSystem files;
  FakeProfile profiles;
  FakeFrontEnd ui;
  platform::ScopedService<platform::IRegistry> use_registry{registry};
  platform::ScopedService<platform::IFileSystem> use_files{files};
  platform::ScopedService<platform::IProfile> use_profiles{profiles};
  TForm1 form{nullptr};
};

TEST_F(RepairRun, WritesTheFlagIntoEveryDatabaseFolderInSectionOrder) {
  profiles.SetString(kSetupIni, u"DB2", u"DbFolder", u"D:\\DR4DATA")
      .SetString(kSetupIni, u"DB1", u"DbFolder", u"C:\\QOR\\DR4\\Data1")
      .SetString(u"D:\\DR4DATA\\DRKANYO.INI", u"Control", u"Other", u"keep")
      .SetString(u"D:\\DR4DATA\\DRKANYO.INI", u"Control", u"Update201610/CorporateNo", u"0");
  Press();

  EXPECT_THAT(ui.Events(), ElementsAre(kStart, kDone));
  EXPECT_THAT(profiles.Calls(),
              ElementsAre(Repair(u"D:\\DR4DATA\\DRKANYO.INI"),
                          FakeProfile::FlushCall(u"D:\\DR4DATA\\DRKANYO.INI"),
                          Repair(u"C:\\QOR\\DR4\\Data1\\DRKANYO.INI"),
                          FakeProfile::FlushCall(u"C:\\QOR\\DR4\\Data1\\DRKANYO.INI"),
                          FakeProfile::FlushCall(kSetupIni)));
  EXPECT_EQ(profiles.Value(u"D:\\DR4DATA\\DRKANYO.INI", u"Control", u"Other"), u"keep");
  EXPECT_EQ(profiles.Value(u"D:\\DR4DATA\\DRKANYO.INI", u"Control", u"Update201610/CorporateNo"),
            u"1");
  EXPECT_EQ(
      profiles.Value(u"C:\\QOR\\DR4\\Data1\\DRKANYO.INI", u"Control", u"Update201610/CorporateNo"),
      u"1");
}

TEST_F(RepairRun, StartMessageComesBeforeTheProductIsLookedUp) {
  bool looked_up_before_start = true;
  ui.OnShow = [&](const Event& shown) {
    if (shown == kStart) looked_up_before_start = !registry.OpenCalls().empty();
  };
  Press();
  EXPECT_FALSE(looked_up_before_start);
  EXPECT_FALSE(registry.OpenCalls().empty());
}

TEST_F(RepairRun, NotInstalledProductEndsTheToolWithoutTouchingAnyFile) {
  FakeFileSystem no_marker;
  platform::ScopedService<platform::IFileSystem> use(no_marker);
  profiles.SetString(kSetupIni, u"DB1", u"DbFolder", u"C:\\Db1");
  Press();
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, kNotInstalled, kClosed));
  EXPECT_TRUE(profiles.Calls().empty());
}

TEST_F(RepairRun, MissingOrEmptySetupFileStillEndsWithTheCompletionMessage) {
  Press();
  profiles.AddFile(kSetupIni);
  Press();
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, kDone, kStart, kDone));
  EXPECT_TRUE(Writes().empty());
}

TEST_F(RepairRun, DatabaseFoldersAreJoinedWithOneSeparator) {
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\Db\\")
      .SetString(kSetupIni, u"B", u"DbFolder", u"E:")
      .SetString(kSetupIni, u"C", u"DbFolder", u"\\\\server\\share\\db");
  Press();
  EXPECT_THAT(Writes(), ElementsAre(Repair(u"C:\\Db\\DRKANYO.INI"), Repair(u"E:DRKANYO.INI"),
                                    Repair(u"\\\\server\\share\\db\\DRKANYO.INI")));
}

TEST_F(RepairRun, SectionsWithoutADatabaseFolderAreSkipped) {
  profiles.SetString(kSetupIni, u"NoFolder", u"Name", u"x")
      .SetString(kSetupIni, u"Empty", u"DbFolder", u"")
      .SetString(kSetupIni, u"DB1", u"DbFolder", u"C:\\Db1");
  Press();
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, kDone));
  EXPECT_THAT(Writes(), ElementsAre(Repair(u"C:\\Db1\\DRKANYO.INI")));
  EXPECT_FALSE(profiles.HasFile(u"DRKANYO.INI"));
}

TEST_F(RepairRun, AFolderNamedTwiceIsWrittenTwiceAndASecondRunChangesNothingMore) {
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\Db")
      .SetString(kSetupIni, u"B", u"DbFolder", u"C:\\Db");
  Press();
  const auto after_first = profiles.Sections(u"C:\\Db\\DRKANYO.INI");
  Press();
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, kDone, kStart, kDone));
  EXPECT_EQ(Writes().size(), 4u);
  ASSERT_EQ(after_first.size(), 1u);
  EXPECT_THAT(after_first[0].keys,
              ElementsAre(std::pair<String, String>(u"Update201610/CorporateNo", u"1")));
  EXPECT_EQ(profiles.Sections(u"C:\\Db\\DRKANYO.INI")[0].keys, after_first[0].keys);
}

TEST_F(RepairRun, AFolderThatCannotBeWrittenStopsTheRunWithItsName) {
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\A")
      .SetString(kSetupIni, u"B", u"DbFolder", u"C:\\Missing")
      .SetString(kSetupIni, u"C", u"DbFolder", u"C:\\C")
      .FailWritesTo(u"C:\\Missing\\DRKANYO.INI");
  Press();
  EXPECT_THAT(ui.Events(),
              ElementsAre(kStart, ErrorBox(u"C:\\Missing\\DRKANYO.INI に書き込めません.")));
  EXPECT_THAT(profiles.Calls(), ElementsAre(Repair(u"C:\\A\\DRKANYO.INI"),
                                            FakeProfile::FlushCall(u"C:\\A\\DRKANYO.INI"),
                                            Repair(u"C:\\Missing\\DRKANYO.INI", false),
                                            FakeProfile::FlushCall(u"C:\\Missing\\DRKANYO.INI"),
                                            FakeProfile::FlushCall(kSetupIni)));
  EXPECT_EQ(profiles.Value(u"C:\\A\\DRKANYO.INI", u"Control", u"Update201610/CorporateNo"), u"1");
  EXPECT_FALSE(profiles.HasFile(u"C:\\C\\DRKANYO.INI"));

  // The window stays open for another try, which runs from the start again.
  Press();
  EXPECT_EQ(ui.Events().size(), 4u);
  EXPECT_EQ(ui.Events()[2], kStart);
}

TEST_F(RepairRun, InvalidPathCharactersStopTheRun) {
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\A")
      .SetString(kSetupIni, u"B", u"DbFolder", u"C:\\<bad>")
      .SetString(kSetupIni, u"C", u"DbFolder", u"C:\\C");
  Press();
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, ErrorBox(u"パスに無効な文字が含まれています.")));
  EXPECT_THAT(Writes(), ElementsAre(Repair(u"C:\\A\\DRKANYO.INI")));
}

TEST_F(RepairRun, EmptyInstallFolderLooksUpTheBareSetupFileName) {
  FakeRegistry no_dir;
  no_dir.SetString(kEntry, u"QORVersionString", u"", platform::REG_SZ_TYPE,
                   FakeRegistry::View::Wow32);
  platform::ScopedService<platform::IRegistry> use(no_dir);
  FakeFileSystem marker_at_root({u"\\QORSetup.ini"});
  platform::ScopedService<platform::IFileSystem> use_marker(marker_at_root);
  profiles.SetString(u"NLB_DR4.ini", u"DB1", u"DbFolder", u"C:\\Db1");
  Press();
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, kDone));
  EXPECT_THAT(Writes(), ElementsAre(Repair(u"C:\\Db1\\DRKANYO.INI")));
}

TEST_F(RepairRun, ARegistryErrorWhileLookingUpEndsTheRunBeforeAnyWrite) {
  registry.SetString(kEntry, u"IsHQB", u"1", platform::REG_SZ_TYPE, FakeRegistry::View::Wow32);
  profiles.SetString(kSetupIni, u"DB1", u"DbFolder", u"C:\\Db1");
  Press();
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, ErrorBox(u"'IsHQB' のデータ型が不正です.")));
  EXPECT_TRUE(profiles.Calls().empty());
}

TEST(TForm1, OwnsItsApplicationInformationComponent) {
  ScopedCommonFolder common{u""};
  TForm1 form(nullptr);
  ASSERT_NE(form.AppInfo, nullptr);
  EXPECT_EQ(form.AppInfo->Owner(), &form);
  EXPECT_EQ(form.ComponentCount(), 1);
}

}  // namespace
