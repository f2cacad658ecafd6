#include "vcl/Registry.h"

#include "base/ssExcept.h"
#include "platform/Seam.h"

namespace {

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

platform::UniqueRegKey OpenForReading(StringView key, uint32_t viewFlags) {
  for (uint32_t access : kReadAccessAttempts) {
    if (auto opened = platform::OpenRegKey(Registry(), BelowRoot(key), access | viewFlags)) {
      return opened;
    }
  }
  return {};
}

// The value as the registry holds it; false when the current key has none of that name.
bool QueryCurrent(const platform::UniqueRegKey& current, StringView name, uint32_t& type,
                  std::vector<uint8_t>& data) {
  return current && Registry().QueryValue(current.Get(), name, type, data);
}

}  // namespace

TRegistry::TRegistry(uint32_t Access) : FAccess(Access) {}

TRegistry::~TRegistry() = default;

bool TRegistry::KeyExists(StringView Key) {
  return static_cast<bool>(OpenForReading(Key, FAccess & platform::KEY_WOW64_VIEW_FLAGS));
}

bool TRegistry::OpenKeyReadOnly(StringView Key) {
  platform::UniqueRegKey key = OpenForReading(Key, FAccess & platform::KEY_WOW64_VIEW_FLAGS);
  if (!key) return false;
  FCurrentKey = std::move(key);
  return true;
}

void TRegistry::CloseKey() {
  FCurrentKey.Reset();
}

std::vector<String> TRegistry::GetKeyNames() {
  if (!FCurrentKey) return {};
  return Registry().SubKeyNames(FCurrentKey.Get());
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
  return Utf16LeToString(data);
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
