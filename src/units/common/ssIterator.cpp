/*
 * Steps a cursor through a TssArray in both directions and gives the optional iterator operations
 * their raising defaults. The cursor is a single index that the moves share. A move that finds no
 * element answers null and leaves that index alone. As elements may be null themselves, HasNext
 * and hasPrev mark the end of a walk, not a null result.
 */
#include "common/ssIterator.h"

#include "common/ssArray.h"

namespace {

[[noreturn]] void NotImplemented(StringView Operation) {
  throw EssIterator(String(Operation) + u" is not implemented");
}

}  // namespace

// --- TssIterator -----------------------------------------------------------------------------

bool TssIterator::hasPrev() {
  NotImplemented(u"hasPrev");
}

TObject* TssIterator::First() {
  NotImplemented(u"First");
}

TObject* TssIterator::Prev() {
  NotImplemented(u"Prev");
}

TObject* TssIterator::Last() {
  NotImplemented(u"Last");
}

// --- TssArrayIterator ------------------------------------------------------------------------

TssArrayIterator::TssArrayIterator(TssArray* Ary) : FArray(Ary) {}

bool TssArrayIterator::HasNext() {
  return FIndex < FArray->Count() - 1;
}

bool TssArrayIterator::hasPrev() {
  return FIndex > 0;
}

TObject* TssArrayIterator::Next() {
  if (!HasNext()) return nullptr;
  ++FIndex;
  return FArray->GetObject(FIndex);
}

TObject* TssArrayIterator::Prev() {
  if (!hasPrev()) return nullptr;
  --FIndex;
  return FArray->GetObject(FIndex);
}

TObject* TssArrayIterator::First() {
  if (FArray->Count() == 0) return nullptr;
  FIndex = 0;
  return FArray->GetObject(FIndex);
}

TObject* TssArrayIterator::Last() {
  const int32_t count = FArray->Count();
  if (count == 0) return nullptr;
  FIndex = count - 1;
  return FArray->GetObject(FIndex);
}

// Count is one past the last element: with 3 elements FIndex becomes 3, and Prev then answers
// position 2.
void TssArrayIterator::SetReverse(bool Value) {
  FIndex = Value ? FArray->Count() : -1;
}
