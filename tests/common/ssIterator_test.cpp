/*
 * Checks the iterator base class and the array iterator built on it. The base raises an error
 * naming the operation for the calls a subclass left out, while the array iterator walks a live
 * TssArray in both directions. Its cursor is a position, not an element, so changes to the array
 * during a walk affect what comes next.
 */
#include "common/ssIterator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "common/ssArray.h"
#include "support/Matchers.h"

namespace {

// An iterator that provides only what every iterator must.
class ForwardOnly : public TssIterator {
 public:
  bool HasNext() override { return false; }
  TObject* Next() override { return nullptr; }
};

TEST(TssIterator, OptionalOperationsRaiseWithTheirNames) {
  ForwardOnly it;
  const std::pair<const char16_t*, std::function<void()>> cases[] = {
      {u"hasPrev is not implemented", [&] { it.hasPrev(); }},
      {u"First is not implemented", [&] { it.First(); }},
      {u"Prev is not implemented", [&] { it.Prev(); }},
      {u"Last is not implemented", [&] { it.Last(); }},
  };
  for (const auto& c : cases) {
    EXPECT_THAT([&] { c.second(); }, Raises<EssIterator>(c.first)) << StringToUtf8(c.first);
  }
}

// An array of the three elements a, b, c, walked by a fresh iterator.
class ArrayIteratorTest : public testing::Test {
 protected:
  ArrayIteratorTest() {
    for (TObject* element : elements) array.Add(element);
  }

  TObject a, b, c;
  TObject* elements[3] = {&a, &b, &c};
  TssArray array;
  // Initialised before the constructor body adds the elements, so the iterator starts on an empty
  // array and sees a, b and c just because it reads the count on each call. It must stay declared
  // after array.
  std::unique_ptr<TssArrayIterator> it = array.CreateIterator();
};

TEST_F(ArrayIteratorTest, EmptyArrayYieldsNothing) {
  TssArray empty;
  auto walk = empty.CreateIterator();
  EXPECT_FALSE(walk->HasNext());
  EXPECT_FALSE(walk->hasPrev());
  EXPECT_EQ(walk->Next(), nullptr);
  EXPECT_EQ(walk->Prev(), nullptr);
  EXPECT_EQ(walk->First(), nullptr);
  EXPECT_EQ(walk->Last(), nullptr);
  walk->SetReverse(true);
  EXPECT_FALSE(walk->hasPrev());
  EXPECT_EQ(walk->Prev(), nullptr);
}

TEST_F(ArrayIteratorTest, WalksForwardsThenBackwards) {
  std::vector<TObject*> seen;
  while (it->HasNext()) seen.push_back(it->Next());
  EXPECT_EQ(seen, (std::vector<TObject*>{&a, &b, &c}));
  EXPECT_EQ(it->Next(), nullptr);
  EXPECT_FALSE(it->HasNext());

  it->SetReverse(true);
  seen.clear();
  while (it->hasPrev()) seen.push_back(it->Prev());
  EXPECT_EQ(seen, (std::vector<TObject*>{&c, &b, &a}));
  EXPECT_EQ(it->Prev(), nullptr);

  it->SetReverse(false);  // restarts from before the first element
  EXPECT_EQ(it->Next(), &a);
}

TEST_F(ArrayIteratorTest, FirstAndLastStandOnTheEnds) {
  // First places the cursor on a, so the following Next gives b, not a again.
  EXPECT_EQ(it->First(), &a);
  EXPECT_FALSE(it->hasPrev());
  EXPECT_EQ(it->Next(), &b);
  EXPECT_EQ(it->Last(), &c);
  EXPECT_FALSE(it->HasNext());
  EXPECT_EQ(it->Prev(), &b);
}

TEST_F(ArrayIteratorTest, NullElementIsReturnedWhileHasNextHolds) {
  // A null from Next does not mark the end of the walk; HasNext has to be asked.
  array.SetObject(1, nullptr);
  EXPECT_EQ(it->Next(), &a);
  EXPECT_TRUE(it->HasNext());
  EXPECT_EQ(it->Next(), nullptr);
  EXPECT_TRUE(it->HasNext());
  EXPECT_EQ(it->Next(), &c);
}

TEST_F(ArrayIteratorTest, ReadsTheCountAfreshAndKeepsItsPosition) {
  EXPECT_EQ(it->Next(), &a);
  array.Delete(0);  // b and c shift down; the cursor stays on position 0
  // After the deletion b is at 0 and c at 1. Next moves from 0 to 1, so b is skipped.
  EXPECT_EQ(it->Next(), &c);
  EXPECT_FALSE(it->HasNext());
  TObject d;
  array.Add(&d);
  EXPECT_EQ(it->Next(), &d);
}

// An iterator whose own tests change the walk of Next and Prev.
class NoBackwards : public TssArrayIterator {
 public:
  using TssArrayIterator::TssArrayIterator;
  bool hasPrev() override { return false; }
};

TEST_F(ArrayIteratorTest, NextAndPrevTestThroughTheVirtualQueries) {
  NoBackwards walk(&array);
  // b lies before c, so the null from Prev can come only from the overridden hasPrev.
  EXPECT_EQ(walk.Last(), &c);
  EXPECT_EQ(walk.Prev(), nullptr);
}

}  // namespace
