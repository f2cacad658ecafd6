/*
 * Each destructor appends an id to a log shared by the whole ownership tree, so the order of
 * freeing can be compared as a plain list.
 */
#include "vcl/Classes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Tracked : public TComponent {
 public:
  Tracked(TComponent* owner, int id, std::vector<int>& log)
      : TComponent(owner), id_(id), log_(log) {}
  ~Tracked() override { log_.push_back(id_); }

 private:
  int id_;
  std::vector<int>& log_;
};

TEST(TComponent, OwnerFreesOwnedComponentsNewestFirst) {
  std::vector<int> freed;
  {
    Tracked owner(nullptr, 0, freed);
    new Tracked(&owner, 1, freed);
    new Tracked(&owner, 2, freed);
    EXPECT_EQ(owner.ComponentCount(), 2);
  }
  // The owner's id comes first because its own destructor body runs before its TComponent part,
  // where the children are freed, 2 before 1.
  EXPECT_EQ(freed, (std::vector<int>{0, 2, 1}));
}

TEST(TComponent, ComponentFreedOnItsOwnLeavesItsOwner) {
  std::vector<int> freed;
  {
    Tracked owner(nullptr, 0, freed);
    auto* child = new Tracked(&owner, 1, freed);
    delete child;
    EXPECT_EQ(owner.ComponentCount(), 0);
  }
  EXPECT_EQ(freed, (std::vector<int>{1, 0}));
}

}  // namespace
