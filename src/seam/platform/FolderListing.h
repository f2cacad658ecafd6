// The wildcard listing of a folder: the entries that match a pattern such as "C:\*.*", one at a
// time, and the owner that closes a running listing. Failures set the thread's last error
// (platform/ErrorState.h).
#pragma once

#include <cstdint>

#include "base/ssText.h"
#include "platform/Seam.h"

namespace platform {

// The directory bit of a listed entry's attributes.
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY_BIT = 0x10;

// One entry of a directory listing.
struct TFindEntry {
  String Name;
  uint32_t Attributes = 0;
};

// A running directory listing; 0 is none.
using FindHandle = std::uintptr_t;

class IFolderListing {
 public:
  virtual ~IFolderListing() = default;

  // FindFirstFileW over every attribute kind: the first entry, or 0 with the last error set.
  [[nodiscard]] virtual FindHandle FindFirst(StringView pattern, TFindEntry& entry) = 0;
  // FindNextFileW: false when the entries have run out.
  virtual bool FindNext(FindHandle find, TFindEntry& entry) = 0;
  // FindClose: one close of one listing that FindFirst started.
  virtual void FindClose(FindHandle find) = 0;

  static IFolderListing& Native();
};

// A running listing and the service that started it, closed once when its owner goes.
class UniqueFind
    : public UniqueServiceHandle<IFolderListing, FindHandle, &IFolderListing::FindClose> {
 public:
  UniqueFind() = default;
  // Starts listing `pattern` through `listing` with its first entry in `entry`; holds nothing,
  // with the thread's last error set, when nothing matches or the folder cannot be listed.
  UniqueFind(IFolderListing& listing, StringView pattern, TFindEntry& entry)
      : UniqueServiceHandle(listing, listing.FindFirst(pattern, entry)) {}
  // The same through the active listing service.
  UniqueFind(StringView pattern, TFindEntry& entry)
      : UniqueFind(platform::Get<IFolderListing>(), pattern, entry) {}

  // The next entry; false when the entries have run out or nothing is held.
  bool Next(TFindEntry& entry) const { return Get() != 0 && Owner()->FindNext(Get(), entry); }
};

}  // namespace platform
