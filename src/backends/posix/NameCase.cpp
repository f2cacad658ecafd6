/*
 * Folds ASCII by arithmetic and other units by table search; whole-name folding and comparison
 * both go through that one lookup, so they agree.
 */
#include "posix/NameCase.h"

#include <algorithm>
#include <iterator>

namespace platform::posix {
namespace {

#include "posix/UpcaseTable.inc"

}  // namespace

char16_t UpcaseForNames(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c;
  // The binary search needs kUpcasePairs sorted ascending by first unit.
  const auto* pair =
      std::lower_bound(std::begin(kUpcasePairs), std::end(kUpcasePairs), c,
                       [](const char16_t(&entry)[2], char16_t unit) { return entry[0] < unit; });
  // The search may stop at the next larger entry, so equality is checked.
  return pair != std::end(kUpcasePairs) && (*pair)[0] == c ? (*pair)[1] : c;
}

String UpcaseName(StringView name) {
  String upper(name);
  for (char16_t& c : upper) c = UpcaseForNames(c);
  return upper;
}

bool SameName(StringView a, StringView b) {
  // Equal sizes must come first: std::equal takes no end for b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return x == y || UpcaseForNames(x) == UpcaseForNames(y);
         });
}

}  // namespace platform::posix
