// The wildcard listing of a folder through FindFirstFileW and FindNextFileW.
#include <windows.h>

#include <memory>
#include <utility>

#include "platform/FolderListing.h"
#include "win32/UniqueHandle.h"
#include "win32/WideText.h"

namespace platform {
namespace {

// A running listing: the system's find handle, closed when the listing goes.
struct Listing {
  win32::UniqueFindHandle find;
};

void FillEntry(const WIN32_FIND_DATAW& data, TFindEntry& entry) {
  entry.Name = win32::FromBuffer(data.cFileName);
  entry.Attributes = data.dwFileAttributes;
}

class Win32FolderListing final : public IFolderListing {
 public:
  FindHandle FindFirst(StringView pattern, TFindEntry& entry) override {
    WIN32_FIND_DATAW data;
    win32::UniqueFindHandle find(FindFirstFileW(win32::Wide(pattern).c_str(), &data));
    // Zero means nothing was found or the search failed; `entry` is then untouched and there is
    // nothing to close.
    if (!find) return 0;
    FillEntry(data, entry);
    // The caller now owns the Listing behind the number and must hand it to FindClose exactly
    // once. The first match is already in `entry`, so FindNext goes on with the second.
    return reinterpret_cast<FindHandle>(std::make_unique<Listing>(std::move(find)).release());
  }
  bool FindNext(FindHandle find, TFindEntry& entry) override {
    WIN32_FIND_DATAW data;
    // Needs a nonzero handle from FindFirst. At the end of the listing, as on an error, `entry`
    // keeps the previous match.
    if (!FindNextFileW(reinterpret_cast<const Listing*>(find)->find.Get(), &data)) return false;
    FillEntry(data, entry);
    return true;
  }
  void FindClose(FindHandle find) override { delete reinterpret_cast<Listing*>(find); }
};

}  // namespace

IFolderListing& IFolderListing::Native() {
  static Win32FolderListing instance;
  return instance;
}

}  // namespace platform
