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
// A key met in several sections (and so a name in several spellings) is one key, spelt as first
// met, holding the values of all its sections, a later value replacing an earlier one of its name.
//
// Loading only notes where each key header and its section lie. A key's subkeys are sorted out of
// the headers below it when a lookup first passes through it, and its values are read from the
// file's text when first asked for, so a lookup pays for the keys it reads and not for the whole
// file.
//
// Reading never fails: a file that cannot be read or lacks the header holds no keys; a line
// that does not parse is skipped, so a value written badly is missing and the values of a
// section with a bad header are dropped with it; a last line without its line end is taken as
// cut off and skipped too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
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
  // The largest file taken for a registry: larger than any real prefix's.
  static constexpr std::uintmax_t kMaxFileBytes = 256u << 20;
  // Indexes `text`, which `owner` keeps alive as long as the registry.
  static SystemReg Index(std::string_view text, std::shared_ptr<const void> owner);

  // The prefix was made for 64-bit Windows ("#arch=win64"): 32-bit programs then see
  // Software\Wow6432Node as their Software.
  bool IsWin64() const { return win64_; }

  // The key at a backslash-separated path below HKEY_LOCAL_MACHINE, names compared without
  // regard to case, empty components ignored and symbolic-link keys followed to their target;
  // kNone when there is none.
  Node Find(StringView path) const;
  // Direct subkey names as the registry enumerates them, whatever order the file has them in:
  // sorted by CompareNames, each spelt as the first header that names it spells it.
  std::vector<String> SubKeyNames(Node key) const;
  // The value of that name (the empty name is the default value), or null.
  const RegValue* FindValue(Node key, StringView name) const;

 private:
  // The lines of one "[...]" section of the file, after its header: [begin, end) of the text.
  struct Section {
    size_t begin;
    size_t end;
  };
  // A key header: its path, as the file's bytes where they need no decoding (plain ASCII with
  // "\\\\" between the names) or decoded into decoded_, and its section.
  struct Header {
    size_t pathBegin = 0;
    size_t pathEnd = 0;
    size_t decoded = kNone;  // index into decoded_, or kNone for the file's bytes
    Section section{0, 0};
  };
  // A header below a key whose subkeys are not sorted out yet: the rest of its path starts at
  // `at`.
  struct Pending {
    size_t header;
    size_t at;
  };
  // One name of a header's path: [begin, end) in the path's text, the rest after `end`.
  struct Component {
    size_t begin;
    size_t end;
  };
  struct Key {
    String name;
    std::vector<Pending> pending;  // headers below, until the subkeys are sorted out
    // Subkeys in file order, as a list through their siblings: no allocation per key.
    Node firstChild = kNone;
    Node lastChild = kNone;
    Node nextSibling = kNone;
    Section section{0, 0};
    std::vector<Section> moreSections;  // a key whose sections are apart in the file
    // Read from the sections when the key's values are first asked for.
    bool read = false;
    bool link = false;
    // Where a link key leads: the path below \Registry\Machine that its "SymbolicLinkValue"
    // names, decoded once; none when it leads nowhere.
    std::optional<String> linkTarget;
    std::vector<RegValue> values;
  };
  // The link keys whose targets a lookup is resolving, one inside the other: `depth` of them.
  struct LinkChain {
    Node key;
    int depth;
    const LinkChain* outer;
    static bool Holds(const LinkChain* chain, Node key);
  };

  // The first name of the header's path at or after `at`; none when only separators are left.
  std::optional<Component> NextComponent(const Header& header, size_t at) const;
  String ComponentName(const Header& header, Component component) const;
  // Sorts the headers below the key into its subkeys (under readLock_).
  void Expand(Node key) const;
  Node Child(Node parent, StringView name) const;
  Node ChildOrNew(Node parent, String name) const;
  void AddSection(Node key, Section section) const;
  // The key's values and link flag, read on first use.
  const Key& Values(Node key) const;
  void ReadSection(Key& key, Section section) const;
  // Links are followed at most kMaxLinkDepth deep in a chain, and at most kMaxLinksPerLookup
  // times in all for one path: `budget` counts down what the lookup may still follow.
  // `following` holds the links whose targets are being resolved around this step.
  Node FollowLink(Node key, const LinkChain* following, int& budget) const;
  Node Walk(StringView path, const LinkChain* following, int& budget) const;

  // The file, mapped or copied; values are read from it on demand.
  std::shared_ptr<const void> textOwner_;
  std::string_view text_;
  std::vector<Header> headers_;
  std::vector<String> decoded_;
  // Keys stay where they are as more are added: what a lookup returns stays valid.
  mutable std::deque<Key> keys_;
  // Each key's subkeys by folded name: the name, a backslash, and the parent's number.
  mutable std::unordered_map<String, Node> children_;
  // The child index key of the lookup at hand, built in place (under readLock_).
  mutable String lookupKey_;
  bool win64_ = false;
  std::unique_ptr<std::mutex> readLock_ = std::make_unique<std::mutex>();
};

// The path a 32-bit program's request names in a 64-bit prefix: Software\X becomes
// Software\Wow6432Node\X unless it already names that node.
String Wow6432Path(StringView path);

}  // namespace platform::posix
