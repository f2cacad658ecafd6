/*
 * Holds each registry view as a flat map from the folded full path to a key, with the child names
 * listed in the parent. The setup methods reach keys through Keys, which creates what is missing,
 * while OpenKey only looks up and never creates. A successful open yields a number that FHandles
 * ties to a view and path, and SubKeyNames and QueryValue go back through it with Find. Using or
 * closing a number that is not open is reported as a failure of the running test.
 */
#include "support/FakeRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "portable/NameCase.h"
#include "support/RegistryText.h"

namespace {

using platform::posix::CompareNames;
using platform::posix::SameName;
using platform::posix::UpcaseName;

// The non-empty components of a path, each with its folded form.
struct Component {
  String name;
  String folded;
};

std::vector<Component> Split(StringView path) {
  std::vector<Component> parts;
  String name;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != u'\\') {
      name.push_back(path[i]);
      continue;
    }
    if (name.empty()) continue;
    // Folded before the name is moved into the list; the clear afterwards puts the moved-from
    // string back into a known state.
    String folded = UpcaseName(name);
    parts.push_back({std::move(name), std::move(folded)});
    name.clear();
  }
  return parts;
}

// Has to build paths exactly as Keys does, folded parts joined by single backslashes, or OpenKey
// would miss keys that were added.
String FoldedPath(StringView path) {
  String folded;
  for (const Component& part : Split(path)) {
    if (!folded.empty()) folded.push_back(u'\\');
    folded += part.folded;
  }
  return folded;
}

}  // namespace

FakeRegistry::FakeRegistry() {
  // Indexing creates the root entry, so opening the empty path works in a registry with no keys.
  for (auto& keysOfView : FViews) keysOfView[String()];
}

std::vector<uint8_t> FakeRegistry::Utf16(StringView text, bool terminated) {
  return testsupport::Utf16(text, terminated);
}

std::vector<FakeRegistry::Key*> FakeRegistry::Keys(StringView path, View view) {
  std::vector<Key*> keys;
  for (int v = 0; v < 2; ++v) {
    if ((view == View::Native && v == 1) || (view == View::Wow32 && v == 0)) continue;
    auto& keysOfView = FViews[v];
    Key* key = &keysOfView[String()];
    String folded;
    for (const Component& part : Split(path)) {
      if (!folded.empty()) folded.push_back(u'\\');
      folded += part.folded;
      // Only a newly created key is entered in its parent's list, so no child is listed twice. The
      // parent pointer stays valid across the insertion because std::map does not move its
      // elements.
      auto [child, added] = keysOfView.try_emplace(folded);
      if (added) {
        // Subkeys are kept in the registry's order, whatever order they are added in.
        auto& children = key->children;
        children.insert(std::upper_bound(children.begin(), children.end(), part.name,
                                         [](const String& a, const String& b) {
                                           return CompareNames(a, b) < 0;
                                         }),
                        part.name);
      }
      key = &child->second;
    }
    keys.push_back(key);
  }
  return keys;
}

FakeRegistry& FakeRegistry::AddKey(StringView path, View view) {
  Keys(path, view);
  return *this;
}

FakeRegistry& FakeRegistry::SetValue(StringView path, StringView name, uint32_t type,
                                     std::vector<uint8_t> data, View view) {
  for (Key* key : Keys(path, view)) {
    // Copies the data for each key, since View::Both goes through this loop twice.
    Value value{String(name), type, data};
    bool replaced = false;
    for (Value& existing : key->values) {
      if (SameName(existing.name, name)) {
        // Takes over the new spelling of the name along with the type and data, but keeps the
        // value's place in the list.
        existing = value;
        replaced = true;
      }
    }
    if (!replaced) key->values.push_back(std::move(value));
  }
  return *this;
}

FakeRegistry& FakeRegistry::SetString(StringView path, StringView name, StringView text,
                                      uint32_t type, View view) {
  return SetValue(path, name, type, Utf16(text), view);
}

FakeRegistry& FakeRegistry::SetDword(StringView path, StringView name, uint32_t value, View view) {
  std::vector<uint8_t> data;
  // Stores the lowest byte first: 0x12345678 becomes 78 56 34 12.
  for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<uint8_t>(value >> shift));
  return SetValue(path, name, platform::REG_DWORD_TYPE, std::move(data), view);
}

FakeRegistry& FakeRegistry::GrantOnly(StringView path, uint32_t rights, View view) {
  for (Key* key : Keys(path, view)) key->rights = rights;
  return *this;
}

bool FakeRegistry::OpenKey(StringView path, uint32_t access, platform::RegKey& key) {
  const int view = (access & platform::KEY_WOW64_32KEY_FLAG) ? 1 : 0;
  const auto found = FViews[view].find(FoldedPath(path));
  // The view flags choose the map and are not rights, so they are removed before the comparison.
  const uint32_t requested = access & ~platform::KEY_WOW64_VIEW_FLAGS;
  // The leading backslash is checked on the raw path, because FoldedPath would drop it. Each
  // requested bit must be granted: asking for 3 where 1 is granted leaves bit 2 over and refuses
  // the open.
  const bool opened = (path.empty() || path.front() != u'\\') && found != FViews[view].end() &&
                      (requested & ~found->second.rights) == 0;
  FOpenCalls.push_back({String(path), access, opened});
  if (!opened) return false;
  // Numbers are not reused, so a handle used after its close is noticed and not mistaken for a
  // newer one.
  key = FNextHandle++;
  FHandles.emplace(key, Handle{view, found->first});
  ++FOpened;
  return true;
}

void FakeRegistry::CloseKey(platform::RegKey key) {
  if (FHandles.erase(key) == 0) {
    ADD_FAILURE() << "registry key " << key << " closed while not open";
    return;
  }
  ++FClosed;
}

const FakeRegistry::Key* FakeRegistry::Find(platform::RegKey key) {
  const auto handle = FHandles.find(key);
  if (handle == FHandles.end()) {
    ADD_FAILURE() << "registry key " << key << " used while not open";
    return nullptr;
  }
  const auto& keysOfView = FViews[handle->second.view];
  // The lookup cannot fail: a handle is made only for an existing key, and keys are never removed.
  // Changes made to the key after it was opened are therefore visible through the handle.
  return &keysOfView.at(handle->second.path);
}

std::vector<String> FakeRegistry::SubKeyNames(platform::RegKey key) {
  const Key* found = Find(key);
  return found ? found->children : std::vector<String>{};
}

bool FakeRegistry::QueryValue(platform::RegKey key, StringView name, uint32_t& type,
                              std::vector<uint8_t>& data) {
  const Key* found = Find(key);
  if (!found) return false;
  for (const Value& value : found->values) {
    if (SameName(value.name, name)) {
      type = value.type;
      data = value.data;
      return true;
    }
  }
  // A missing value leaves type and data as the caller had them.
  return false;
}
