// A component whose catalogue answers from maps, as the menu and system-information files would,
// and which shows the catalogue paths its constructor fixed. Every catalogue read must be about
// the program the component was set to.
#pragma once

#include <gtest/gtest.h>

#include <map>

#include "appinfo/aaAppIf.h"

class CatalogueAppInfo : public TaaAppInfo {
 public:
  using TaaAppInfo::TaaAppInfo;

  std::map<String, String> menu;     // key -> value, for the program asked about
  std::map<String, String> sysinfo;  // key -> value
  bool prefer_menu = true;

  const String& MenuPath() const { return WMenu_path; }
  const String& SysinfoPath() const { return Sysinfo_path; }

 protected:
  String ReadWMenuValue(StringView Section, StringView Key) override {
    EXPECT_EQ(Section, FProgramID);
    return Find(menu, Key);
  }
  String ReadSysinfoValue(StringView ProgramID, StringView Key) override {
    EXPECT_EQ(ProgramID, FProgramID);
    return Find(sysinfo, Key);
  }
  bool PreferWMenu(StringView) override { return prefer_menu; }

 private:
  static String Find(const std::map<String, String>& values, StringView key) {
    const auto it = values.find(String(key));
    return it == values.end() ? String() : it->second;
  }
};
