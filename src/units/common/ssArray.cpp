/*
 * Implements a growable list of pointers and, on top of it, an array of raw pointers and an array
 * of objects that it may own. Calls run down from TssArray through TssCustomArray to TPointerList,
 * which holds the storage and checks positions and sizes. The lower two levels never free what an
 * entry points at; that happens only in TssArray and only when fOwner is set. An owning array
 * therefore has to free elements before the lower level drops their positions, as its SetCount and
 * Clear do.
 */
#include "common/ssArray.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/ssExcept.h"

namespace {

// The largest count and capacity a list accepts: a wild size is refused with the list's own
// error instead of exhausting memory.
constexpr int32_t kMaxListSize = std::numeric_limits<int32_t>::max() / 16;

[[noreturn]] void ListError(const char16_t* Pattern, int32_t Value) {
  throw EListError(Format(Pattern, {IntToStr(Value)}));
}

}  // namespace

// A growable array of pointers with a count and a capacity of its own. Every operation checks
// its positions and sizes before it changes anything.
class TPointerList {
 public:
  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }

  void* Get(int32_t Index) const {
    CheckIndex(Index);
    return FList[Index];
  }

  void Put(int32_t Index, void* Item) {
    CheckIndex(Index);
    FList[Index] = Item;
  }

  int32_t Add(void* Item) {
    // Growing comes before the store, because a full list has no slot at FCount. The first Add on
    // an empty list allocates four.
    if (FCount == FCapacity) Grow();
    FList[FCount] = Item;
    return FCount++;
  }

  void Insert(int32_t Index, void* Item) {
    // Has its own test because Index may equal FCount here, which appends; CheckIndex would refuse
    // that.
    if (Index < 0 || Index > FCount) ListError(SListIndexError, Index);
    if (FCount == FCapacity) Grow();
    // The entries shift up by one within the same storage, so they are moved from the end
    // backwards to keep unread ones from being overwritten. Data() is fetched after Grow, which
    // replaces the storage.
    std::move_backward(Data() + Index, Data() + FCount, Data() + FCount + 1);
    FList[Index] = Item;
    ++FCount;
  }

  void* Delete(int32_t Index) {
    void* item = Get(Index);
    // The slot freed at the end keeps its old pointer. It lies beyond FCount, and SetCount writes
    // null over it before it counts again.
    std::move(Data() + Index + 1, Data() + FCount, Data() + Index);
    --FCount;
    return item;
  }

  void Exchange(int32_t Index1, int32_t Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(FList[Index1], FList[Index2]);
  }

  void Move(int32_t CurIndex, int32_t NewIndex) {
    if (CurIndex == NewIndex) return;
    // Checked before Delete, so that a bad target cannot lose the entry. NewIndex is the final
    // position: Move(0, 2) on A B C D first leaves B C D and then gives B C A D.
    CheckIndex(NewIndex);
    void* item = Delete(CurIndex);
    Insert(NewIndex, item);
  }

  int32_t IndexOf(void* Item) const {
    for (int32_t i = 0; i < FCount; ++i) {
      if (FList[i] == Item) return i;
    }
    return -1;
  }

  void Expand() {
    if (FCount == FCapacity) Grow();
  }

  void Pack() {
    // Null entries are squeezed out and the others keep their order; the capacity stays as it is.
    void** kept = std::remove(Data(), Data() + FCount, nullptr);
    FCount = static_cast<int32_t>(kept - Data());
  }

  void Clear() {
    FList.reset();
    FCount = 0;
    FCapacity = 0;
  }

  void SetCapacity(int32_t NewCapacity) {
    // A capacity below the count is refused, so this call never drops entries.
    if (NewCapacity < FCount || NewCapacity > kMaxListSize) {
      ListError(SListCapacityError, NewCapacity);
    }
    if (NewCapacity == FCapacity) return;
    std::unique_ptr<void*[]> list;
    if (NewCapacity > 0) {
      // The new storage is filled before it replaces the old, so a failed allocation leaves the
      // list unchanged.
      list = std::make_unique<void*[]>(static_cast<size_t>(NewCapacity));
      std::copy(Data(), Data() + FCount, list.get());
    }
    FList = std::move(list);
    FCapacity = NewCapacity;
  }

  void SetCount(int32_t NewCount) {
    if (NewCount < 0 || NewCount > kMaxListSize) ListError(SListCountError, NewCount);
    // Grows to exactly NewCount, not in the steps of Grow.
    if (NewCount > FCapacity) SetCapacity(NewCount);
    // Slots past the old count may hold pointers left by Delete or by a smaller count, so they are
    // set to null before they become entries.
    if (NewCount > FCount) std::fill(Data() + FCount, Data() + NewCount, nullptr);
    FCount = NewCount;
  }

  void Sort(const TListSortCompare& Compare) {
    if (FCount > 1) QuickSort(0, FCount - 1, Compare);
  }

 private:
  void CheckIndex(int32_t Index) const {
    if (Index < 0 || Index >= FCount) ListError(SListIndexError, Index);
  }

  // By 4 up to a capacity of 8, by 16 up to 64, then by a quarter.
  void Grow() {
    // From empty the capacity runs 4, 8, 12, 28, 44, 60, 76, 95. SetCapacity raises the error once
    // a step would pass kMaxListSize.
    const int32_t delta = FCapacity > 64 ? FCapacity / 4 : (FCapacity > 8 ? 16 : 4);
    SetCapacity(FCapacity + delta);
  }

  // Partitions around the middle entry and recurses into the smaller part, so the stack stays
  // logarithmic; the scans are bounded, so an inconsistent comparison cannot run off the ends.
  void QuickSort(int32_t Low, int32_t High, const TListSortCompare& Compare) {
    while (Low < High) {
      // The pivot is held as a pointer value, so the swaps below may move its entry without
      // affecting the comparisons.
      void* pivot = FList[Low + (High - Low) / 2];
      int32_t i = Low;
      int32_t j = High;
      while (i <= j) {
        while (i < High && Compare(FList[i], pivot) < 0) ++i;
        while (j > Low && Compare(FList[j], pivot) > 0) --j;
        // Entries equal to the pivot stop both scans and are swapped as well, so equal entries may
        // change their order. The step is also taken when i equals j, which lets the indexes cross
        // and ends the loop.
        if (i <= j) {
          std::swap(FList[i], FList[j]);
          ++i;
          --j;
        }
      }
      if (j - Low < High - i) {
        QuickSort(Low, j, Compare);
        Low = i;
      } else {
        QuickSort(i, High, Compare);
        High = j;
      }
    }
  }

  // The entries; null while the capacity is 0.
  void** Data() const { return FList.get(); }

  std::unique_ptr<void*[]> FList;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
};

// --- TssCustomArray --------------------------------------------------------------------------

TssCustomArray::TssCustomArray() : fArray(std::make_unique<TPointerList>()) {}

// Defaulted here, where TPointerList is a complete type, as the unique_ptr needs that to delete
// it.
TssCustomArray::~TssCustomArray() = default;

void* TssCustomArray::GetItem(int32_t Index) const {
  return fArray->Get(Index);
}

void TssCustomArray::SetItem(int32_t Index, void* Item) {
  fArray->Put(Index, Item);
}

void TssCustomArray::SetCapacity(int32_t NewCapacity) {
  fArray->SetCapacity(NewCapacity);
}

void TssCustomArray::SetCount(int32_t NewCount) {
  fArray->SetCount(NewCount);
}

int32_t TssCustomArray::Capacity() const {
  return fArray->Capacity();
}

int32_t TssCustomArray::Count() const {
  return fArray->Count();
}

void TssCustomArray::Clear() {
  fArray->Clear();
}

void TssCustomArray::Exchange(int32_t Index1, int32_t Index2) {
  fArray->Exchange(Index1, Index2);
}

void TssCustomArray::Move(int32_t CurIndex, int32_t NewIndex) {
  fArray->Move(CurIndex, NewIndex);
}

void TssCustomArray::Pack() {
  fArray->Pack();
}

int32_t TssCustomArray::Add(void* Item) {
  return fArray->Add(Item);
}

void TssCustomArray::Insert(int32_t Index, void* Item) {
  fArray->Insert(Index, Item);
}

void* TssCustomArray::Delete(int32_t Index) {
  return fArray->Delete(Index);
}

int32_t TssCustomArray::Remove(void* Item) {
  // Only the first match is removed. The result is the position it had, or -1 when the item is
  // absent.
  const int32_t index = fArray->IndexOf(Item);
  if (index >= 0) fArray->Delete(index);
  return index;
}

int32_t TssCustomArray::IndexOf(void* Item) const {
  return fArray->IndexOf(Item);
}

TssCustomArray* TssCustomArray::Expand() {
  fArray->Expand();
  return this;
}

void* TssCustomArray::First() {
  fIndex = 0;
  return fArray->Count() > 0 ? fArray->Get(0) : nullptr;
}

void* TssCustomArray::Last() {
  // On an empty array this sets fIndex to -1, whereas First sets it to 0.
  fIndex = fArray->Count() - 1;
  return fArray->Count() > 0 ? fArray->Get(fIndex) : nullptr;
}

void TssCustomArray::Sort(const TListSortCompare& Compare) {
  fArray->Sort(Compare);
}

// --- TssArray --------------------------------------------------------------------------------

TssArray::~TssArray() {  // NOLINT(bugprone-exception-escape): see the declaration
  // The elements have to go here, since the base destructor releases only the pointer storage.
  if (fOwner) FreeElements(0);
}

void TssArray::FreeElements(int32_t From) {
  for (int32_t i = From; i < Count(); ++i) {
    // The position is cleared before the element goes, so it never holds a freed object.
    TObject* element = GetObject(i);
    if (element == nullptr) continue;
    SetItem(i, nullptr);
    delete element;
  }
}

void TssArray::SetCapacity(int32_t NewCapacity) {
  TssCustomArray::SetCapacity(NewCapacity);
}

void TssArray::SetCount(int32_t NewCount) {
  if (fOwner && NewCount < Count()) {
    // Tested before any element is freed, so a negative count raises the count error and leaves
    // the array intact.
    if (NewCount < 0) ListError(SListCountError, NewCount);
    FreeElements(NewCount);
  }
  TssCustomArray::SetCount(NewCount);
}

void TssArray::Clear() {
  if (fOwner) FreeElements(0);
  TssCustomArray::Clear();
}

int32_t TssArray::Add(TObject* Item) {
  return TssCustomArray::Add(Item);
}

// An owning array deletes the element and answers null, so the caller never gets a pointer to a
// freed object. Otherwise the element is handed back.
TObject* TssArray::Delete(int32_t Index) {
  auto* element = static_cast<TObject*>(TssCustomArray::Delete(Index));
  if (!fOwner) return element;
  delete element;
  return nullptr;
}

int32_t TssArray::Remove(TObject* Item) {
  const int32_t index = TssCustomArray::Remove(Item);
  // Deletes Item only if it was in the array; an object that is not found stays untouched.
  if (index >= 0 && fOwner) delete Item;
  return index;
}

int32_t TssArray::IndexOf(TObject* Item) const {
  return TssCustomArray::IndexOf(Item);
}

int32_t TssArray::Insert(int32_t Index, TObject* Item) {
  TssCustomArray::Insert(Index, Item);
  return Index;
}

TObject* TssArray::GetObject(int32_t Index) const {
  return static_cast<TObject*>(GetItem(Index));
}

void TssArray::SetObject(int32_t Index, TObject* Value) {
  SetItem(Index, Value);
}

TObject* TssArray::First() {
  return static_cast<TObject*>(TssCustomArray::First());
}

TObject* TssArray::Last() {
  return static_cast<TObject*>(TssCustomArray::Last());
}

// Scans from the start, so the array need not be sorted. Null positions are skipped, and Compare
// gets the element first and Item second.
int32_t TssArray::Find(TObject* Item, const TssObjCompare& Compare) const {
  for (int32_t i = 0; i < Count(); ++i) {
    TObject* element = GetObject(i);
    if (element != nullptr && Compare(element, Item) == 0) return i;
  }
  return -1;
}

void TssArray::Sort(const TssObjCompare& Compare) {
  // Null positions are passed on to Compare, unlike in Find, so Compare must accept them unless
  // Pack has removed them.
  TssCustomArray::Sort([&Compare](void* Item1, void* Item2) {
    return Compare(static_cast<TObject*>(Item1), static_cast<TObject*>(Item2));
  });
}

std::unique_ptr<TssArrayIterator> TssArray::CreateIterator() {
  return std::make_unique<TssArrayIterator>(this);
}
