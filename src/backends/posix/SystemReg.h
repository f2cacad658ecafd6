// HKEY_LOCAL_MACHINE as Wine keeps it in a prefix's "system.reg", read only.
//
// The file is Wine's text form of the registry: a "WINE REGISTRY Version 2" first line, "#arch="
// before the first key, then one section per key, "[Path\\To\\Key] <time>", holding "#time=",
// "#class=" and "#link" lines and the key's values, one per line:
//   "name"="text"        REG_SZ, stored with its terminating NUL
//   @=...                the key's default (unnamed) value
//   "name"=str(N):"text" a string stored with its NUL under type N (REG_EXPAND_SZ, REG_MULTI_SZ)
//   "name"=dword:0000000a
//   "name"=hex:01,02     REG_BINARY; hex(N): the same bytes under type N (hexadecimal)
// Byte lists run on over lines that end in a backslash. Names and texts use the escapes
// \\ \" \[ \] \a \b \e \f \n \r \t \v, up to three octal digits (\0, \37) and up to four
// hexadecimal digits after \x (\x30b4); other bytes are UTF-8.
//
// Loading only indexes the key headers; a key's values are read from the file's text when first
// asked for, so a lookup pays for the keys it reads and not for the whole file.
//
// Reading never fails: a file that cannot be read or lacks the header holds no keys; a line
// that does not parse is skipped, so a value written badly is missing and the values of a
// section with a bad header are dropped with it; a last line without its line end is taken as
// cut off and skipped too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ssText.h"

namespace platform::posix {

struct RegValue {
  String name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

class SystemReg {
 public:
  using Node = size_t;
  static constexpr Node kRoot = 0;
  static constexpr Node kNone = static_cast<Node>(-1);

  // An empty registry: HKEY_LOCAL_MACHINE without subkeys.
  SystemReg();

  static SystemReg Parse(std::string_view fileText);
  static SystemReg Load(const std::filesystem::path& file);

  // The prefix was made for 64-bit Windows ("#arch=win64"): 32-bit programs then see
  // Software\Wow6432Node as their Software.
  bool IsWin64() const { return FWin64; }

  // The key at a backslash-separated path below HKEY_LOCAL_MACHINE, names compared without
  // regard to case, empty components ignored and symbolic-link keys followed to their target;
  // kNone when there is none.
  Node Find(StringView path) const;
  // Direct subkey names in the order they first appear in the file.
  std::vector<String> SubKeyNames(Node key) const;
  // The value of that name (the empty name is the default value), or null.
  const RegValue* FindValue(Node key, StringView name) const;

 private:
  // The lines of one "[...]" section of the file, after its header: [begin, end) of the text.
  struct Section {
    size_t begin;
    size_t end;
  };
  struct Key {
    String name;
    // Subkeys in file order, as a list through their siblings: no allocation per key.
    Node firstChild = kNone;
    Node lastChild = kNone;
    Node nextSibling = kNone;
    Section section{0, 0};
    std::vector<Section> moreSections;  // a key whose sections are apart in the file
    // Read from the sections when the key's values are first asked for.
    bool read = false;
    bool link = false;
    std::vector<RegValue> values;
  };

  static SystemReg Index(std::string&& fileText);
  Node Child(Node parent, StringView name) const;
  Node ChildOrNew(Node parent, StringView name);
  Section& LastSection(Node key);
  // The key's values and link flag, read on first use.
  const Key& Values(Node key) const;
  void ReadSection(Key& key, Section section) const;
  // Links are followed at most kMaxLinkDepth deep in a chain, and at most kMaxLinksPerLookup
  // times in all for one path: `budget` counts down what the lookup may still follow.
  Node FollowLink(Node key, int depth, int& budget) const;
  Node Walk(StringView path, int depth, int& budget) const;

  std::string FText;  // the file; values are read from it on demand
  mutable std::vector<Key> FKeys;
  // Each key's subkeys by folded name: the name, a backslash, and the parent's number.
  std::unordered_map<String, Node> FChildren;
  bool FWin64 = false;
  std::unique_ptr<std::mutex> FReadLock = std::make_unique<std::mutex>();
};

// The path a 32-bit program's request names in a 64-bit prefix: Software\X becomes
// Software\Wow6432Node\X unless it already names that node.
String Wow6432Path(StringView path);

}  // namespace platform::posix
