// The wildcard listing of a folder of the Wine prefix: the folder is read once when the listing
// starts, its matching entries are kept and handed out in turn.
#include <dirent.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/FolderListing.h"
#include "platform/WinError.h"
#include "portable/ErrnoCodes.h"
#include "posix/LastError.h"
#include "unixio/UnixFile.h"
#include "wineprefix/PrefixPaths.h"

namespace platform {
namespace {

namespace winerror = platform::winerror;

// The attribute bits of a listed entry that is no folder, and of a dot file.
constexpr uint32_t kArchiveBit = 0x20;
constexpr uint32_t kHiddenBit = 0x2;

// A running listing: the matching entries of one folder, handed out in turn.
struct Listing {
  std::vector<TFindEntry> entries;
  size_t next = 0;
};

char16_t FoldAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

// Windows wildcards: "*" any run, "?" one character, ASCII letters without regard to case;
// "*.*" matches every name.
bool Matches(StringView mask, StringView name) {
  if (mask == u"*" || mask == u"*.*") return true;
  if (mask.empty()) return name.empty();
  if (mask[0] == u'*') {
    for (size_t skip = 0; skip <= name.size(); ++skip) {
      if (Matches(mask.substr(1), name.substr(skip))) return true;
    }
    return false;
  }
  if (name.empty()) return false;
  if (mask[0] != u'?' && FoldAscii(mask[0]) != FoldAscii(name[0])) return false;
  return Matches(mask.substr(1), name.substr(1));
}

FindHandle FailedFind(uint32_t code) {
  posix::ThreadLastError() = code;
  return 0;
}

class PosixFolderListing final : public IFolderListing {
 public:
  FindHandle FindFirst(StringView pattern, TFindEntry& entry) override {
    const size_t split = pattern.find_last_of(u"\\/");
    const StringView folder =
        split == StringView::npos ? StringView(u".") : pattern.substr(0, split + 1);
    const StringView mask = split == StringView::npos ? pattern : pattern.substr(split + 1);
    const auto unixFolder = posix::ToUnixPath(folder);
    if (!unixFolder) return FailedFind(winerror::kPathNotFound);
    const posix::Folder dir(*unixFolder);
    if (!dir.Valid()) return FailedFind(posix::FileOpErrorCode(errno));
    auto listing = std::make_unique<Listing>();
    while (const dirent* item = dir.Next()) {
      const String name = Utf8ToString(item->d_name);
      if (!Matches(mask, name)) continue;
      const bool directory = posix::IsDirectory(*unixFolder / item->d_name);
      uint32_t attributes = directory ? FILE_ATTRIBUTE_DIRECTORY_BIT : kArchiveBit;
      if (name.size() > 1 && name[0] == u'.' && name != u"..") attributes |= kHiddenBit;
      listing->entries.push_back({name, attributes});
    }
    if (listing->entries.empty()) return FailedFind(winerror::kFileNotFound);
    entry = listing->entries[listing->next++];
    return reinterpret_cast<FindHandle>(listing.release());
  }

  bool FindNext(FindHandle find, TFindEntry& entry) override {
    auto* listing = reinterpret_cast<Listing*>(find);
    if (listing->next >= listing->entries.size()) {
      posix::ThreadLastError() = winerror::kNoMoreFiles;
      return false;
    }
    entry = listing->entries[listing->next++];
    return true;
  }

  void FindClose(FindHandle find) override { delete reinterpret_cast<Listing*>(find); }
};

}  // namespace

IFolderListing& IFolderListing::Native() {
  static IFolderListing& instance = *new PosixFolderListing;
  return instance;
}

}  // namespace platform
