/*
 * Folds the case of names one UTF-16 unit at a time, so a name never changes length. ASCII is
 * computed directly and other units go through a binary search of a pair table. Equality folds to
 * upper case and ordering to lower case, which agree only while the table pairs units one to one.
 */
#include "portable/NameCase.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace platform::posix {
namespace {

#include "portable/UpcaseTable.inc"

using UnitPair = std::array<char16_t, 2>;

// The table turned round: each upper case with its lower case, in order of the upper case.
constexpr auto kLowercasePairs = [] {
  std::array<UnitPair, std::size(kUpcasePairs)> pairs{};
  for (size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kUpcasePairs[i][1], kUpcasePairs[i][0]};
  // Swapping the pairs loses their order, and Lookup's binary search needs them ascending by first
  // unit.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}();

// The second unit of the pair whose first is c, or c itself.
template <class Pairs>
char16_t Lookup(const Pairs& pairs, char16_t c) {
  const auto* pair =
      std::lower_bound(std::begin(pairs), std::end(pairs), c,
                       [](const auto& entry, char16_t unit) { return entry[0] < unit; });
  return pair != std::end(pairs) && (*pair)[0] == c ? (*pair)[1] : c;
}

}  // namespace

char16_t UpcaseForNames(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c;
  return Lookup(kUpcasePairs, c);
}

String UpcaseName(StringView name) {
  String upper(name);
  for (char16_t& c : upper) c = UpcaseForNames(c);
  return upper;
}

bool SameName(StringView a, StringView b) {
  // The size test must come first: it keeps the walk over b within its end.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return x == y || UpcaseForNames(x) == UpcaseForNames(y);
         });
}

char16_t LowercaseForNames(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
  return Lookup(kLowercasePairs, c);
}

int CompareNames(StringView a, StringView b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    // Lower case decides the order: '_' (0x5F) against 'A' gives 0x5F - 0x61 = -2, where upper
    // case would give +30.
    const int diff = static_cast<int>(LowercaseForNames(a[i])) - LowercaseForNames(b[i]);
    if (diff != 0) return diff;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace platform::posix
