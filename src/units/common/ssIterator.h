// Iterators: TssIterator, the interface of a two-way cursor over a collection of objects, and
// TssArrayIterator, the cursor over a TssArray.
#pragma once

#include <cstdint>

#include "base/Object.h"
#include "base/ssExcept.h"

class TssArray;

// Raised by the operations an iterator class does not provide: "<operation> is not implemented".
class EssIterator : public Exception {
 public:
  using Exception::Exception;
};

class TssIterator : public TObject {
 public:
  // Virtual operations, in slot order. Every iterator provides HasNext and Next; the others
  // raise EssIterator unless the iterator class provides them.
  virtual bool HasNext() = 0;
  virtual TObject* Next() = 0;
  virtual bool hasPrev();
  virtual TObject* First();
  virtual TObject* Prev();
  virtual TObject* Last();
};

// Walks a TssArray in either direction. The array is not owned and must outlive the iterator;
// its count is read afresh by every operation, and elements removed during a walk are not
// adjusted for.
class TssArrayIterator : public TssIterator {
 public:
  // Positioned before the first element.
  explicit TssArrayIterator(TssArray* Ary);

  bool HasNext() override;
  TObject* Next() override;
  bool hasPrev() override;
  TObject* First() override;
  TObject* Prev() override;
  TObject* Last() override;

  // True: after the last element, for a walk with Prev; false: before the first. Either restarts
  // the walk.
  void SetReverse(bool Value);

 private:
  TssArray* FArray;
  // -1 before the first element, Count after the last.
  int32_t FIndex = -1;
};
