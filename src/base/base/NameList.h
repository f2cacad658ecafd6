// A list of names held one after another in one string, each ended by a NUL, as the profile
// functions hand out a file's section names: a list of a million short names costs their
// characters and no more. Names hold no NUL.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>

#include "base/ssText.h"

class TNameList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = StringView;
    using difference_type = std::ptrdiff_t;
    using pointer = const StringView*;
    using reference = StringView;

    const_iterator() = default;
    StringView operator*() const {
      const StringView text(*FText);
      return text.substr(FAt, text.find(u'\0', FAt) - FAt);
    }
    const_iterator& operator++() {
      FAt = FText->find(u'\0', FAt) + 1;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const { return FAt == other.FAt; }

   private:
    friend class TNameList;
    const_iterator(const String* text, size_t at) : FText(text), FAt(at) {}
    const String* FText = nullptr;
    size_t FAt = 0;
  };
  using iterator = const_iterator;
  using value_type = StringView;
  using size_type = size_t;

  TNameList() = default;
  TNameList(std::initializer_list<StringView> names) {
    for (StringView name : names) Add(name);
  }
  // The list as the profile functions hand it out: names each ended by a NUL (the last one may
  // be ended by the text's end instead).
  static TNameList FromNulEnded(String text) {
    if (!text.empty() && text.back() != u'\0') text += u'\0';
    TNameList list;
    for (char16_t c : text) list.FCount += c == u'\0';
    list.FText = std::move(text);
    return list;
  }

  // Room for more names of this many characters, their NULs counted, so that a long list is
  // not moved as it grows.
  void Reserve(size_t characters) { FText.reserve(FText.size() + characters); }
  void Add(StringView name) {
    FText += name;
    FText += u'\0';
    ++FCount;
  }
  bool empty() const { return FCount == 0; }
  size_t size() const { return FCount; }
  const_iterator begin() const { return {&FText, 0}; }
  const_iterator end() const { return {&FText, FText.size()}; }
  bool operator==(const TNameList&) const = default;

 private:
  String FText;
  size_t FCount = 0;
};
