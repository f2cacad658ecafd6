/*
 * Checks text helpers that count positions from 1: copying and searching in strings, copying code
 * page text without splitting a double-byte character, and telling single, lead and trail bytes
 * apart. Whether a byte is a lead or a trail depends on the bytes before it, so classification
 * starts at the beginning of the text. The lead byte test itself goes to the replaceable code page
 * service.
 */
#include "common/ssStrUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Seam.h"

namespace {

constexpr int32_t kMaxInt = 2147483647;

TEST(SafeCopy, ToleratesPositionsAndCountsOutOfRange) {
  struct Case {
    int32_t index, count;
    const char16_t* expected;
  } cases[] = {
      {1, 2, u"AB"},
      {0, 2, u"AB"},
      {-5, 2, u"AB"},
      {4, 10, u"DE"},
      {6, 1, u""},
      {2, 0, u""},
      {2, -3, u""},
      {5, 1, u"E"},
      {1, kMaxInt, u"ABCDE"},
      {3, kMaxInt, u"CDE"},
      {kMaxInt, kMaxInt, u""},
      {-kMaxInt, 3, u"ABC"},
  };
  // An index below 1 counts as 1 without shortening the count, so -5 with 2 gives AB. The kMaxInt
  // rows would overflow 32 bits if index and count were simply added.
  for (const Case& c : cases) {
    EXPECT_EQ(SafeCopy(u"ABCDE", c.index, c.count), c.expected) << c.index << ", " << c.count;
    EXPECT_EQ(SafeCopy(u"", c.index, c.count), u"");
  }
}

TEST(SubStrPos, FirstOccurrenceOrZero) {
  struct Case {
    const char16_t* sub;
    const char16_t* text;
    int32_t expected;
  } cases[] = {
      {u" ", u"a b", 2}, {u" ", u"", 0},       {u"", u"abc", 0},  {u"bc", u"abcbc", 2},
      {u"c", u"abc", 3}, {u"abcd", u"abc", 0}, {u"B", u"abc", 0}, {u"字", u"漢字", 2},
  };
  // An empty search text gives 0, the same as not found, and letter case matters.
  for (const Case& c : cases) {
    EXPECT_EQ(SubStrPos(c.sub, c.text), c.expected)
        << StringToUtf8(c.sub) << " in " << StringToUtf8(c.text);
  }
}

// A漢字B in code page 932: A, the two bytes of 漢, the two bytes of 字, B.
const AnsiString kSjis =
    "A\x8A\xBF\x8E\x9A"
    "B";

TEST(MBCSCopy, NeverCutsADoubleByteCharacter) {
  struct Case {
    int32_t index, count;
    AnsiString expected;
  } cases[] = {
      {1, 6, kSjis},
      {1, 2, "A"},
      {2, 3, "\x8A\xBF"},  // 漢
      {3, 4,
       "\x8E\x9A"
       "B"},  // 字B
      {3, 2, ""},
      {2, 1, ""},
      {0, 3, "A\x8A\xBF"},  // A漢
      {6, 5, "B"},
      {7, 1, ""},
      {1, 0, ""},
      {-3, 1, "A"},
      {4, kMaxInt,
       "\x8E\x9A"
       "B"},
      {kMaxInt, kMaxInt, ""},
  };
  // The byte range is fixed first, then halves of characters at its ends are dropped without
  // replacement. Index 3 with count 2 covers the trail of 漢 and the lead of 字, so nothing is left.
  for (const Case& c : cases) {
    EXPECT_EQ(MBCSCopy(kSjis, c.index, c.count), c.expected) << c.index << ", " << c.count;
    EXPECT_EQ(MBCSCopy("", c.index, c.count), "");
  }
  EXPECT_EQ(MBCSCopy("C:\\", 2, 2), ":\\");
}

TEST(MBCSCopy, BytesAfterANulCountAsSingleBytes) {
  // The explicit length keeps the NUL and the two bytes behind it in the text.
  const AnsiString text("A\0\x8A\xBF", 4);
  EXPECT_EQ(MBCSCopy(text, 3, 1), "\x8A");
  EXPECT_EQ(MBCSCopy(text, 4, 1), "\xBF");
  EXPECT_EQ(MBCSCopy(text, 1, 4), text);
}

// Gives one kind for each byte: 0 for a single byte, 1 for a lead, 2 for a trail.
std::vector<int32_t> Kinds(const AnsiString& text) {
  std::vector<int32_t> kinds;
  for (size_t i = 0; i < text.size(); ++i) {
    kinds.push_back(MbcsByteKindAt(text.c_str(), text.c_str() + i));
  }
  return kinds;
}

TEST(MbcsByteKindAt, ClassifiesFromTheStartOfTheText) {
  EXPECT_EQ(Kinds(kSjis), (std::vector<int32_t>{0, 1, 2, 1, 2, 0}));
  // 0x8A can begin a character, yet every second one of a run is a trail byte.
  EXPECT_EQ(Kinds("\x8A\x8A\x8A\x8A\x8A"), (std::vector<int32_t>{1, 2, 1, 2, 1}));
  // A lead byte followed by NUL is still reported as a lead, but the NUL is no trail, and the
  // bytes after it count as single.
  EXPECT_EQ(Kinds(AnsiString("\x8A\0\x8A\xBF", 4)), (std::vector<int32_t>{1, 0, 0, 0}));
  EXPECT_EQ(Kinds("\x81\x40\xE0\x40\xFC\x40\x80\xA0\xFD"),
            (std::vector<int32_t>{1, 2, 1, 2, 1, 2, 0, 0, 0}));

  const char* text = kSjis.c_str();
  EXPECT_TRUE(IsLeadByteAt(text, text + 3));
  EXPECT_FALSE(IsTrailByteAt(text, text + 3));
  EXPECT_TRUE(IsTrailByteAt(text, text + 4));
  EXPECT_FALSE(IsLeadByteAt(text, text + 4));
  EXPECT_FALSE(IsLeadByteAt(text, text + 5));
  EXPECT_FALSE(IsTrailByteAt(text, text + 5));
}

// A code page in which only the letter L begins a double-byte character.
class LeadIsL : public platform::ICodePage {
 public:
  bool IsLeadByte(uint8_t byte) override { return byte == 'L'; }
  std::u16string ToText(std::string_view) override { return {}; }
  std::string ToAnsi(std::u16string_view) override { return {}; }
};

TEST(IsLeadByte, AsksTheActiveCodePage) {
  EXPECT_TRUE(IsLeadByte(0x8A));
  EXPECT_FALSE(IsLeadByte('L'));
  LeadIsL codePage;
  platform::ScopedService<platform::ICodePage> guard(codePage);
  EXPECT_TRUE(IsLeadByte('L'));
  EXPECT_FALSE(IsLeadByte(0x8A));
  // Here Lx is one character. The first two bytes end in its lead, which is dropped; byte 3 is its
  // trail, so the copy keeps just b.
  EXPECT_EQ(MBCSCopy("aLxb", 1, 2), "a");
  EXPECT_EQ(MBCSCopy("aLxb", 3, 2), "b");
}

}  // namespace
