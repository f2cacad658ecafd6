// The registry seam over the Wine prefix: HKEY_LOCAL_MACHINE read from its "system.reg".
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/Registry.h"
#include "posix/PrefixRegistry.h"
#include "unixio/UnixFile.h"
#include "wineprefix/RegistryFile.h"
#include "wineprefix/WinePrefix.h"

namespace platform {
namespace {

using posix::SystemReg;

class PosixRegistry final : public IRegistry {
 public:
  bool OpenKey(StringView path, uint32_t access, RegKey& key) override {
    // RegOpenKeyExW refuses a path that starts at a backslash.
    if (!path.empty() && path.front() == u'\\') return false;
    std::shared_ptr<const SystemReg> reg = Current();
    // This is a 64-bit program's view: KEY_WOW64_32KEY names the other one, and wins when both
    // flags are given, as it does for a 64-bit program under Wine.
    const bool view32 = (access & KEY_WOW64_32KEY_FLAG) != 0 && reg->IsWin64();
    const SystemReg::Node node = reg->Find(view32 ? posix::Wow6432Path(path) : String(path));
    if (node == SystemReg::kNone) return false;
    key = nextKey_++;
    openKeys_.emplace(key, OpenedKey{std::move(reg), node});
    return true;
  }

  void CloseKey(RegKey key) override { openKeys_.erase(key); }

  std::vector<String> SubKeyNames(RegKey key) override {
    const auto found = openKeys_.find(key);
    if (found == openKeys_.end()) return {};
    return found->second.reg->SubKeyNames(found->second.node);
  }

  bool QueryValue(RegKey key, StringView name, uint32_t& type,
                  std::vector<uint8_t>& data) override {
    const auto found = openKeys_.find(key);
    if (found == openKeys_.end()) return false;
    const posix::RegValue* value = found->second.reg->FindValue(found->second.node, name);
    if (!value) return false;
    type = value->type;
    data = value->data;
    return true;
  }

 private:
  // An open key keeps the registry it was opened in, so that a reload leaves it valid.
  struct OpenedKey {
    std::shared_ptr<const SystemReg> reg;
    SystemReg::Node node;
  };

  static std::shared_ptr<const SystemReg> Current() { return posix::CurrentSystemReg(); }

  std::unordered_map<RegKey, OpenedKey> openKeys_;
  RegKey nextKey_ = 1;
};

}  // namespace

IRegistry& IRegistry::Native() {
  static PosixRegistry instance;
  return instance;
}

}  // namespace platform
