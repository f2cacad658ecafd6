// Object arrays: TssCustomArray, a growable array of untyped pointers, and TssArray, an array of
// objects that can own its elements and then frees every object it drops. Positions are 0-based;
// elements may be null.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/Object.h"
#include "common/ssIterator.h"

// Comparison of two entries: negative when Item1 goes first, zero when equal, positive otherwise.
using TListSortCompare = std::function<int32_t(void* Item1, void* Item2)>;
using TssObjCompare = std::function<int32_t(TObject* Item1, TObject* Item2)>;

// The growable pointer list under both arrays; defined with the arrays.
class TPointerList;

class TssCustomArray : public TObject {
 public:
  TssCustomArray();
  // Frees the list; never frees elements.
  ~TssCustomArray() override;

  // Virtual operations, in slot order.
  virtual void* GetItem(int32_t Index) const;
  virtual void SetItem(int32_t Index, void* Item);
  virtual void SetCapacity(int32_t NewCapacity);
  virtual void SetCount(int32_t NewCount);
  virtual int32_t Capacity() const;
  virtual int32_t Count() const;
  virtual void Clear();
  virtual void Exchange(int32_t Index1, int32_t Index2);
  virtual void Move(int32_t CurIndex, int32_t NewIndex);
  virtual void Pack();

  int32_t Add(void* Item);
  void Insert(int32_t Index, void* Item);
  void* Delete(int32_t Index);
  int32_t Remove(void* Item);
  int32_t IndexOf(void* Item) const;
  TssCustomArray* Expand();
  void* First();
  void* Last();
  void Sort(const TListSortCompare& Compare);

 protected:
  // Cursor left by First and Last.
  int32_t fIndex = 0;

 private:
  std::unique_ptr<TPointerList> fArray;
};

class TssArray : public TssCustomArray {
 public:
  // Owning: frees every element first. Its indexes stay below Count(), so nothing it calls
  // throws.
  ~TssArray() override;  // NOLINT(bugprone-exception-escape)

  void SetCapacity(int32_t NewCapacity) override;
  void SetCount(int32_t NewCount) override;
  void Clear() override;

  // Virtual operations appended to the base's, in slot order.
  virtual int32_t Add(TObject* Item);
  virtual TObject* Delete(int32_t Index);
  virtual int32_t Remove(TObject* Item);
  virtual int32_t IndexOf(TObject* Item) const;
  virtual int32_t Insert(int32_t Index, TObject* Item);

  bool IsOwner() const { return fOwner; }
  void SetIsOwner(bool Value) { fOwner = Value; }

  TObject* GetObject(int32_t Index) const;
  // Never frees the element it replaces, owning or not.
  void SetObject(int32_t Index, TObject* Value);
  TObject* First();
  TObject* Last();
  // The first position whose non-null element matches Item (Compare(element, Item) == 0), -1 when
  // none does.
  int32_t Find(TObject* Item, const TssObjCompare& Compare) const;
  void Sort(const TssObjCompare& Compare);

  // A new iterator over this array, before the first element; the caller owns it.
  std::unique_ptr<TssArrayIterator> CreateIterator();

 private:
  // Frees the elements at positions From to Count - 1 and leaves those positions null.
  void FreeElements(int32_t From);

  bool fOwner = false;
};
