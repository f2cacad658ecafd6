// The wildcard listing for unit tests: a drive's root lists the entries its FakeDrive holds,
// whatever the pattern; failures go to the fake error state. Logs every pattern and counts the
// listings still open.
//
//   FakeErrorState errors;
//   FakeVolumes volumes(errors);
//   FakeFolderListing listing(volumes, errors);
//   volumes.Drive(u'F').rootEntries = {{u"Data", platform::FILE_ATTRIBUTE_DIRECTORY_BIT}};
//   platform::ScopedService<platform::IFolderListing> use(listing);
//   ... EXPECT_EQ(listing.openListings, 0);
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "platform/FolderListing.h"
#include "support/FakeErrorState.h"
#include "support/FakeVolumes.h"

class FakeFolderListing final : public platform::IFolderListing {
 public:
  FakeFolderListing(FakeVolumes& volumes, FakeErrorState& errors)
      : volumes_(volumes), errors_(errors) {}

  // Every pattern given to FindFirst, in the order asked.
  std::vector<String> patterns;
  // Listings started and not closed yet.
  int openListings = 0;

  platform::FindHandle FindFirst(StringView pattern, platform::TFindEntry& entry) override;
  // A handle that is not open raises std::out_of_range.
  bool FindNext(platform::FindHandle find, platform::TFindEntry& entry) override;
  void FindClose(platform::FindHandle find) override;

 private:
  FakeVolumes& volumes_;
  FakeErrorState& errors_;
  // Each open listing: its entries and the index of the next one.
  std::map<platform::FindHandle, std::pair<std::vector<platform::TFindEntry>, size_t>> listings_;
  platform::FindHandle nextListing_ = 1;
};
