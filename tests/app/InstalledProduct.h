// ＤＲ４ registered in C:\QOR\DR4 with its setup marker, over fakes of every service the repair run
// uses; the installation settings file and the database settings files live in `profiles`.
#pragma once

#include "platform/Seam.h"
#include "support/FakeCommonFolder.h"
#include "support/FakeFileSystem.h"
#include "support/FakeProfile.h"
#include "support/FakeRegistry.h"
#include "sysinfo/aaDotNetAppInfo.h"

inline constexpr char16_t kUninstallEntry[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\UnInstall\\DR4DD";
inline constexpr char16_t kSetupIni[] = u"C:\\QOR\\DR4\\NLB_DR4.ini";

struct InstalledProduct {
  InstalledProduct() {
    FreeDotNetSysArray();
    registry
        .SetString(kUninstallEntry, u"QORVersionString", u"2016年10月版", platform::REG_SZ_TYPE,
                   FakeRegistry::View::Wow32)
        .SetString(kUninstallEntry, u"InstallDirectory", u"C:\\QOR\\DR4", platform::REG_SZ_TYPE,
                   FakeRegistry::View::Wow32);
    files.AddFile(u"C:\\QOR\\DR4\\QORSetup.ini");
  }
  ~InstalledProduct() { FreeDotNetSysArray(); }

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
  platform::ScopedService<platform::IRegistry> use_registry{registry};
  platform::ScopedService<platform::IFileSystem> use_files{files};
  platform::ScopedService<platform::IProfile> use_profiles{profiles};
};
