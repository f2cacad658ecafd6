#include "base/NameList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;

// A list built name by name and one handed out by the profile functions read alike: each name
// whole, empty ones too, in order.
TEST(TNameList, ReadsBackEveryNameInOrderHoweverItWasMade) {
  TNameList filled;
  filled.Add(u"DB1");
  filled.Add(u"");
  filled.Add(u"データ 2");
  const TNameList handedOut = TNameList::FromNulEnded(String(u"DB1\0\0データ 2\0", 11));
  const TNameList lastUnended = TNameList::FromNulEnded(String(u"DB1\0\0データ 2", 10));
  const TNameList added = filled;
  for (const TNameList* list : {&added, &handedOut, &lastUnended}) {
    EXPECT_THAT(*list, ElementsAre(u"DB1", u"", u"データ 2"));
    EXPECT_EQ(list->size(), 3u);
  }
  EXPECT_EQ(added, handedOut);
  EXPECT_EQ(added, lastUnended);
}

TEST(TNameList, AnEmptyListHasNoNames) {
  for (const TNameList& list : {TNameList(), TNameList::FromNulEnded(u"")}) {
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
  }
}

}  // namespace
