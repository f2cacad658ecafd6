#include "platform/Registry.h"

#include "common/ssExcept.h"
#include "platform/Seam.h"

namespace {

// KEY_WOW64_64KEY and KEY_WOW64_32KEY: the bits of an access mask that choose a registry view.
constexpr uint32_t kViewFlags = 0x0100 | platform::KEY_WOW64_32KEY_FLAG;

// Read access in the order the framework asks for it: everything a reader may need, then
// query-and-enumerate, then query alone, for keys whose rights grant only part of KEY_READ.
constexpr uint32_t kReadAccessAttempts[] = {
    platform::KEY_READ_ACCESS, platform::KEY_QUERY_AND_ENUMERATE, platform::KEY_QUERY_VALUE_ACCESS};

// Every path names a key below HKEY_LOCAL_MACHINE; a leading backslash, which the registry API
// itself rejects, only says so explicitly.
StringView BelowRoot(StringView key) {
  if (!key.empty() && key.front() == u'\\') key.remove_prefix(1);
  return key;
}

platform::IRegistry& Registry() {
  return platform::Get<platform::IRegistry>();
}

bool OpenForReading(StringView key, uint32_t viewFlags, platform::RegKey& opened) {
  for (uint32_t access : kReadAccessAttempts) {
    if (Registry().OpenKey(BelowRoot(key), access | viewFlags, opened)) return true;
  }
  return false;
}

// The value as the registry holds it; false when the current key has none of that name.
bool QueryCurrent(platform::RegKey current, StringView name, uint32_t& type,
                  std::vector<uint8_t>& data) {
  return current != 0 && Registry().QueryValue(current, name, type, data);
}

}  // namespace

TRegistry::TRegistry(uint32_t Access) : FAccess(Access) {}

TRegistry::~TRegistry() {
  CloseKey();
}

bool TRegistry::KeyExists(StringView Key) {
  platform::RegKey key = 0;
  if (!OpenForReading(Key, FAccess & kViewFlags, key)) return false;
  Registry().CloseKey(key);
  return true;
}

bool TRegistry::OpenKeyReadOnly(StringView Key) {
  platform::RegKey key = 0;
  if (!OpenForReading(Key, FAccess & kViewFlags, key)) return false;
  CloseKey();
  FCurrentKey = key;
  return true;
}

void TRegistry::CloseKey() {
  if (FCurrentKey == 0) return;
  const platform::RegKey key = FCurrentKey;
  FCurrentKey = 0;
  Registry().CloseKey(key);
}

std::vector<String> TRegistry::GetKeyNames() {
  if (FCurrentKey == 0) return {};
  return Registry().SubKeyNames(FCurrentKey);
}

bool TRegistry::ValueExists(StringView Name) {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  return QueryCurrent(FCurrentKey, Name, type, data);
}

String TRegistry::ReadString(StringView Name) {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  if (!QueryCurrent(FCurrentKey, Name, type, data)) return {};
  if (type != platform::REG_SZ_TYPE && type != platform::REG_EXPAND_SZ_TYPE) {
    throw ERegistryException(Format(SInvalidRegType, {Name}));
  }
  // UTF-16LE up to the first NUL; an odd trailing byte is no character.
  String text;
  text.reserve(data.size() / 2);
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

int32_t TRegistry::ReadInteger(StringView Name) {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  // A missing value and one that does not fit the four-byte buffer fail alike.
  if (!QueryCurrent(FCurrentKey, Name, type, data) || data.size() > 4) {
    throw ERegistryException(Format(SRegGetDataFailed, {Name}));
  }
  if (type != platform::REG_DWORD_TYPE) throw ERegistryException(Format(SInvalidRegType, {Name}));
  uint32_t value = 0;
  for (size_t i = 0; i < data.size(); ++i) value |= static_cast<uint32_t>(data[i]) << (8 * i);
  return static_cast<int32_t>(value);
}
