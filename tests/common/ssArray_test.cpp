/*
 * Puts the growable pointer arrays TssCustomArray and TssArray through growth, reordering,
 * ownership, searching and sorting. The elements are Tracked objects that write their id to the
 * fixture's log when destroyed, so a test can compare which elements were freed and in what order.
 * Elements from Make stay with the fixture's pool, while those from MakeOwned must go to an owning
 * array or be deleted by the test. Contents are compared through Ids, which turns an array into a
 * list of ids with -1 for a null entry.
 */
#include "common/ssArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "base/ssExcept.h"
#include "support/Matchers.h"

namespace {

// An element that records its id in a shared log when it is freed.
class Tracked : public TObject {
 public:
  Tracked(int id, std::vector<int>& log) : id_(id), log_(log) {}
  ~Tracked() override { log_.push_back(id_); }
  int id() const { return id_; }

 private:
  int id_;
  std::vector<int>& log_;
};

// The cast is unchecked, so a non-null element passed here must be a Tracked.
int IdOf(TObject* item) {
  return item ? static_cast<Tracked*>(item)->id() : -1;
}

// The sign of the difference gives the order: ids 2 and 5 give -3, so 2 comes first. Ids here are
// small, so the subtraction cannot overflow.
int32_t ById(TObject* a, TObject* b) {
  return IdOf(a) - IdOf(b);
}

// Arrays of Tracked elements whose frees land in `freed`. Elements not owned by an array are
// owned by the fixture and freed after the test (their frees are no longer checked then).
class ArrayTest : public testing::Test {
 protected:
  // The pool keeps ownership, so the result must not go into an owning array, which would free it
  // a second time.
  Tracked* Make(int id) {
    pool_.push_back(std::make_unique<Tracked>(id, freed));
    return pool_.back().get();
  }
  // An element the array will own and free.
  Tracked* MakeOwned(int id) { return new Tracked(id, freed); }

  static std::vector<int> Ids(const TssArray& a) {
    std::vector<int> ids;
    for (int32_t i = 0; i < a.Count(); ++i) ids.push_back(IdOf(a.GetObject(i)));
    return ids;
  }

  // Fills an owning array with elements 0 .. n-1.
  void FillOwned(TssArray& a, int n) {
    a.SetIsOwner(true);
    for (int i = 0; i < n; ++i) a.Add(MakeOwned(i));
  }

  // Declared before pool_ because members are destroyed in reverse order: the pool's elements
  // still write to this log while the fixture is torn down.
  std::vector<int> freed;

 private:
  std::vector<std::unique_ptr<Tracked>> pool_;
};

TEST_F(ArrayTest, CapacityGrowsBy4Then16ThenAQuarter) {
  TssArray a;
  std::vector<int32_t> seen;
  // Thirteen adds are the fewest that show the first step of 16: capacity goes 0, 4, 8, 12, and
  // the 13th add finds 12 entries full and moves to 28.
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(a.Add(nullptr), i);
    if (seen.empty() || seen.back() != a.Capacity()) seen.push_back(a.Capacity());
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{4, 8, 12, 28}));

  // Count and capacity are made equal so that the next insert has no room and must grow the array.
  a.SetCount(64);
  a.SetCapacity(64);
  a.Insert(0, nullptr);
  EXPECT_EQ(a.Capacity(), 80);  // 64 grows by 16
  a.SetCount(80);
  EXPECT_EQ(a.Expand(), &a);
  EXPECT_EQ(a.Capacity(), 100);  // 80 grows by a quarter
  EXPECT_EQ(a.Expand(), &a);
  EXPECT_EQ(a.Capacity(), 100);  // room left: no growth
}

TEST_F(ArrayTest, PointerOperationsKeepOrder) {
  TssCustomArray a;
  int x = 0, y = 0, z = 0;
  EXPECT_EQ(a.Add(&x), 0);
  EXPECT_EQ(a.Add(&z), 1);
  // Gives x, y, z; inserting at 3, which equals the count, is allowed and appends, giving x, y, z,
  // x.
  a.Insert(1, &y);
  a.Insert(3, &x);  // at the end
  EXPECT_EQ(a.IndexOf(&x), 0);
  EXPECT_EQ(a.IndexOf(&z), 2);

  // Leaves y, z, x, so the second x is now found at 2.
  EXPECT_EQ(a.Remove(&x), 0);  // the first occurrence only
  EXPECT_EQ(a.IndexOf(&x), 2);
  EXPECT_EQ(a.Remove(&x), 2);
  EXPECT_EQ(a.Remove(&x), -1);
  EXPECT_EQ(a.Count(), 2);

  a.Exchange(0, 1);
  EXPECT_EQ(a.GetItem(0), &z);
  EXPECT_EQ(a.Delete(1), &y);
  EXPECT_EQ(a.Count(), 1);
  a.SetItem(0, &x);
  EXPECT_EQ(a.First(), &x);
  EXPECT_EQ(a.Last(), &x);
}

TEST_F(ArrayTest, MoveTakesOutAndReinserts) {
  TssArray a;
  for (int i = 0; i < 4; ++i) a.Add(Make(i));
  // The target is a position in the list after the element was taken out: 0 1 2 3 without 0 is 1 2
  // 3, and position 3 of that is the end.
  a.Move(0, 3);
  EXPECT_EQ(Ids(a), (std::vector<int>{1, 2, 3, 0}));
  a.Move(3, 1);
  EXPECT_EQ(Ids(a), (std::vector<int>{1, 0, 2, 3}));
  a.Move(7, 7);  // equal positions: nothing happens, not even a check
  EXPECT_EQ(Ids(a), (std::vector<int>{1, 0, 2, 3}));
}

TEST_F(ArrayTest, PackDropsNullEntriesInOrder) {
  TssArray a;
  Tracked* first = Make(1);
  Tracked* second = Make(2);
  for (TObject* item : std::vector<TObject*>{first, nullptr, second, nullptr}) a.Add(item);
  a.Pack();
  EXPECT_EQ(Ids(a), (std::vector<int>{1, 2}));
}

TEST_F(ArrayTest, CountGrowsWithNullsAndCapacityToExactlyTheCount) {
  TssArray a;
  for (int i = 0; i < 3; ++i) a.Add(Make(i));
  // Three adds left a capacity of 4. Raising the count to 5 sets the capacity to 5, not to the 8
  // that an add would have grown it to.
  a.SetCount(5);
  EXPECT_EQ(Ids(a), (std::vector<int>{0, 1, 2, -1, -1}));
  EXPECT_EQ(a.Capacity(), 5);
  a.SetCount(1);  // not owning: nothing is freed
  EXPECT_EQ(Ids(a), (std::vector<int>{0}));
  EXPECT_TRUE(freed.empty());
  // Raising the count again must not bring the old pointers at positions 1 and 2 back into view.
  a.SetCount(3);  // the dropped entries come back as nulls
  EXPECT_EQ(Ids(a), (std::vector<int>{0, -1, -1}));
}

TEST_F(ArrayTest, ClearEmptiesCountAndCapacity) {
  TssArray a;
  for (int i = 0; i < 3; ++i) a.Add(Make(i));
  a.Clear();
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_TRUE(freed.empty());
  EXPECT_EQ(a.Add(nullptr), 0);
}

TEST_F(ArrayTest, FirstAndLastOfAnEmptyArrayAreNull) {
  TssArray a;
  // Unlike GetObject, which raises for a bad position, these two answer null when there is nothing
  // to return.
  EXPECT_EQ(a.First(), nullptr);
  EXPECT_EQ(a.Last(), nullptr);
  a.Add(Make(1));
  a.Add(Make(2));
  EXPECT_EQ(IdOf(a.First()), 1);
  EXPECT_EQ(IdOf(a.Last()), 2);
}

TEST_F(ArrayTest, InvalidPositionsAndSizesAreRefusedBeforeAnyChange) {
  struct Case {
    const char* what;
    std::function<void(TssArray&)> action;
    String message;
  };
  const String index = u"リストのインデックスが範囲を超えています ";
  // Each action runs on three elements, so 3 is the first bad position for reading, while Insert
  // still accepts 3 and fails at 4. The cases with two bad positions pin the order of the checks:
  // Exchange names its first argument, Move its second.
  const Case cases[] = {
      {"GetItem past end", [](TssArray& a) { a.GetItem(3); }, index + u"(3)"},
      {"GetObject negative", [](TssArray& a) { a.GetObject(-1); }, index + u"(-1)"},
      {"SetItem past end", [](TssArray& a) { a.SetItem(3, nullptr); }, index + u"(3)"},
      {"SetObject past end", [](TssArray& a) { a.SetObject(4, nullptr); }, index + u"(4)"},
      {"Delete past end", [](TssArray& a) { a.Delete(3); }, index + u"(3)"},
      {"Exchange second bad", [](TssArray& a) { a.Exchange(0, 5); }, index + u"(5)"},
      {"Exchange both bad", [](TssArray& a) { a.Exchange(7, 9); }, index + u"(7)"},
      {"Move new bad", [](TssArray& a) { a.Move(1, 3); }, index + u"(3)"},
      {"Move cur bad", [](TssArray& a) { a.Move(5, 1); }, index + u"(5)"},
      {"Move both bad", [](TssArray& a) { a.Move(5, -2); }, index + u"(-2)"},
      {"Insert past end", [](TssArray& a) { a.Insert(4, nullptr); }, index + u"(4)"},
      {"Insert negative", [](TssArray& a) { a.Insert(-1, nullptr); }, index + u"(-1)"},
      {"Capacity below count", [](TssArray& a) { a.SetCapacity(2); },
       u"リストの容量が超えました (2)"},
      {"Capacity wild", [](TssArray& a) { a.SetCapacity(2147483647); },
       u"リストの容量が超えました (2147483647)"},
      {"Count negative", [](TssArray& a) { a.SetCount(-1); }, u"リストの個数を超えました (-1)"},
      {"Count wild", [](TssArray& a) { a.SetCount(2147483647); },
       u"リストの個数を超えました (2147483647)"},
  };
  for (const Case& c : cases) {
    for (bool owner : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (owner ? " (owning)" : ""));
      // The owning array of the round before logged its elements when it went out of scope.
      freed.clear();
      TssArray a;
      if (owner) {
        FillOwned(a, 3);
      } else {
        for (int i = 0; i < 3; ++i) a.Add(Make(i));
      }
      EXPECT_THAT([&] { c.action(a); }, Raises<EListError>(c.message));
      EXPECT_EQ(Ids(a), (std::vector<int>{0, 1, 2}));
      EXPECT_EQ(a.Capacity(), 4);
      EXPECT_TRUE(freed.empty());
    }
  }
}

TEST_F(ArrayTest, DeleteFreesWhenOwningAndHandsBackOtherwise) {
  TssArray owning;
  FillOwned(owning, 3);
  // The element is already freed here, so null comes back instead of a dangling pointer.
  EXPECT_EQ(owning.Delete(1), nullptr);
  EXPECT_EQ(freed, (std::vector<int>{1}));
  EXPECT_EQ(Ids(owning), (std::vector<int>{0, 2}));

  freed.clear();
  TssArray plain;
  for (int i = 0; i < 3; ++i) plain.Add(Make(i));
  EXPECT_EQ(IdOf(plain.Delete(1)), 1);
  EXPECT_TRUE(freed.empty());
  EXPECT_EQ(plain.Count(), 2);
}

TEST_F(ArrayTest, RemoveFreesOnlyAFoundItemOfAnOwningArray) {
  TssArray a;
  FillOwned(a, 3);
  EXPECT_EQ(a.Remove(Make(7)), -1);
  EXPECT_TRUE(freed.empty());
  EXPECT_EQ(a.Remove(a.GetObject(2)), 2);
  EXPECT_EQ(freed, (std::vector<int>{2}));
  EXPECT_EQ(Ids(a), (std::vector<int>{0, 1}));
}

TEST_F(ArrayTest, OwningClearFreesEveryElementOnceInOrder) {
  TssArray a;
  a.SetIsOwner(true);
  a.Add(MakeOwned(0));
  a.Add(nullptr);  // skipped
  a.Add(MakeOwned(2));
  a.Add(MakeOwned(3));
  a.Clear();
  EXPECT_EQ(freed, (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Capacity(), 0);
}

TEST_F(ArrayTest, DestroyFreesOnlyWhenOwning) {
  {
    // The inner block ends the array's life before the log is checked.
    TssArray a;
    FillOwned(a, 3);
  }
  EXPECT_EQ(freed, (std::vector<int>{0, 1, 2}));

  freed.clear();
  {
    TssArray a;
    a.Add(Make(5));
  }
  EXPECT_TRUE(freed.empty());
}

TEST_F(ArrayTest, LoweringCountOfAnOwningArrayFreesTheDroppedElements) {
  TssArray a;
  FillOwned(a, 3);
  a.SetCount(1);
  EXPECT_EQ(freed, (std::vector<int>{1, 2}));
  EXPECT_EQ(Ids(a), (std::vector<int>{0}));
  a.SetCount(3);  // raising frees nothing and adds nulls
  EXPECT_EQ(Ids(a), (std::vector<int>{0, -1, -1}));
  EXPECT_EQ(freed, (std::vector<int>{1, 2}));
}

TEST_F(ArrayTest, SetObjectNeverFreesTheReplacedElement) {
  TssArray a;
  FillOwned(a, 2);
  Tracked* replaced = static_cast<Tracked*>(a.GetObject(0));
  a.SetObject(0, MakeOwned(9));
  EXPECT_TRUE(freed.empty());
  EXPECT_EQ(Ids(a), (std::vector<int>{9, 1}));
  // The array let go of this element without freeing it, so the test has to.
  delete replaced;
}

TEST_F(ArrayTest, FindSkipsNullsAndPassesTheElementFirst) {
  TssArray a;
  Tracked* x = Make(1);
  Tracked* y = Make(2);
  a.Add(nullptr);
  a.Add(x);
  a.Add(y);
  std::vector<std::pair<TObject*, TObject*>> calls;
  // Has the same id as y but is a different object, so a search by address would miss it.
  Tracked* wanted = Make(2);
  auto matchesId = [&calls](TObject* element, TObject* item) {
    calls.emplace_back(element, item);
    return IdOf(element) == IdOf(item) ? 0 : 1;
  };
  EXPECT_EQ(a.Find(wanted, matchesId), 2);
  EXPECT_EQ(calls, (std::vector<std::pair<TObject*, TObject*>>{{x, wanted}, {y, wanted}}));

  calls.clear();
  // IdOf gives -1 for the null item, which no element here has, so both elements are tried and
  // neither matches.
  EXPECT_EQ(a.Find(nullptr, matchesId), -1);  // a null item is only passed on
  EXPECT_EQ(calls, (std::vector<std::pair<TObject*, TObject*>>{{x, nullptr}, {y, nullptr}}));
}

TEST_F(ArrayTest, SortOrdersByTheComparison) {
  const std::vector<std::vector<int>> inputs = {
      {},
      {1},
      {2, 1},
      {1, 2, 3, 4, 5},
      {5, 4, 3, 2, 1},
      {3, 1, 3, 1, 2, 2, 3},
      {9, 0, 8, 1, 7, 2, 6, 3, 5, 4, 11, 10, 13, 12, 15, 14, 17, 16},
      {4, 4, 4, 4}};
  for (const auto& input : inputs) {
    TssArray a;
    for (int id : input) a.Add(Make(id));
    a.Sort(ById);
    std::vector<int> expected = input;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Ids(a), expected) << testing::PrintToString(input);
  }
}

TEST_F(ArrayTest, SortWithAnInconsistentComparisonStaysInBoundsAndKeepsTheElements) {
  TssArray a;
  for (int i = 0; i < 40; ++i) a.Add(Make(i % 7));
  // A comparison that gives one fixed answer describes no order, so a scan that trusts it to stop
  // could run past the ends. The result order is therefore left open, and just the set of ids is
  // compared, after sorting both sides.
  a.Sort([](TObject*, TObject*) { return -1; });
  a.Sort([](TObject*, TObject*) { return 1; });
  std::vector<int> ids = Ids(a);
  std::sort(ids.begin(), ids.end());
  std::vector<int> expected;
  for (int i = 0; i < 40; ++i) expected.push_back(i % 7);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
}

TEST_F(ArrayTest, PointerSortOfTheBaseArray) {
  TssCustomArray a;
  int values[] = {3, 1, 2};
  for (int& v : values) a.Add(&v);
  // Compares the integers pointed to. The pointers change places while the values stay put, so the
  // address of 1, &values[1], comes first.
  a.Sort([](void* l, void* r) { return *static_cast<int*>(l) - *static_cast<int*>(r); });
  EXPECT_EQ(a.GetItem(0), &values[1]);
  EXPECT_EQ(a.GetItem(1), &values[2]);
  EXPECT_EQ(a.GetItem(2), &values[0]);
}

}  // namespace
