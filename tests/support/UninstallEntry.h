// The registry's uninstall table, where the family's setup registers each system in the 32-bit
// view, as the tests write it into a FakeRegistry.
//
//   RegisterSystem(registry, u"DR4DD", {{u"InstallDirectory", u"C:\\QOR\\DR4"}});
//   registry.GrantOnly(UninstallEntry(u"DR4DD"), 0, FakeRegistry::View::Wow32);
#pragma once

#include <initializer_list>
#include <utility>

#include "support/FakeRegistry.h"

inline constexpr char16_t kUninstall[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\UnInstall";

// The key of system `id` in the table.
inline String UninstallEntry(StringView id) {
  return kUninstall + (u"\\" + String(id));
}

// System `id` as the family's setup registers it: its version string, then the values given, all
// strings of the 32-bit view.
inline FakeRegistry& RegisterSystem(
    FakeRegistry& registry, StringView id,
    std::initializer_list<std::pair<StringView, StringView>> values = {},
    StringView version = u"2016年10月版") {
  const String key = UninstallEntry(id);
  registry.SetString(key, u"QORVersionString", version, platform::REG_SZ_TYPE,
                     FakeRegistry::View::Wow32);
  for (const auto& [name, text] : values) {
    registry.SetString(key, name, text, platform::REG_SZ_TYPE, FakeRegistry::View::Wow32);
  }
  return registry;
}
