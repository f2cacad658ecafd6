// What every code-page service must answer alike for code page 932, the native one of each
// platform: Windows' lead bytes, Japanese text there and back, and what has no place in the code
// page as Windows maps it. Written once, instantiated for each with a world that gives the
// service. The unit tests run on the native service of their build, which this suite covers.
//
// A world W gives:
//   platform::ICodePage& CodePage();      a service whose ANSI code page is 932
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"

namespace conformance {

// Bytes from their hexadecimal digits: "8EC0" -> "\x8E\xC0".
inline std::string HexToBytes(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

template <class World>
class CodePageConformance : public testing::Test {
 protected:
  platform::ICodePage& CodePage() { return world.CodePage(); }

  World world;
};

TYPED_TEST_SUITE_P(CodePageConformance);

TYPED_TEST_P(CodePageConformance, LeadBytesAreTheTwoDoubleByteRanges) {
  for (int byte = 0; byte < 256; ++byte) {
    const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    EXPECT_EQ(this->CodePage().IsLeadByte(static_cast<uint8_t>(byte)), lead) << std::hex << byte;
  }
}

TYPED_TEST_P(CodePageConformance, JapaneseTextGoesThereAndBack) {
  const struct Case {
    std::u16string text;
    const char* bytes;
  } cases[] = {
      {u"", ""},
      {u"ＤＲ４データベース", "8263827182538366815B835E8378815B8358"},
      {u"実行", "8EC08D73"},
      {u"共通ＤＬＬの環境が壊れています：QOR_GetTempFolder",
       "8BA492CA8263826B826B82CC8AC28BAB82AA89F382EA82C482A282DC82B78146514F525F47657454656D70466F"
       "6C646572"},
      {u"ｶﾀｶﾅﾞ｡", "B6C0B6C5DEA1"},      // half-width katakana: one byte each
      {u"①Ⅰ㈱", "87408754878A"},        // the special characters of row 13
      {u"～∥￢―", "8160816181CA815C"},  // where code page 932 differs from Shift_JIS
      {u"髙﨑", "FBFCFAB1"},            // extensions: encoded in the IBM rows
      {u"ソ能表", "835C945C955C"},      // a trail byte that is a backslash
      {u"C:\\データ\\DRKANYO.INI", "433A5C8366815B835E5C44524B414E594F2E494E49"},
      {std::u16string(u"a\0b", 3), "610062"},
  };
  for (const auto& c : cases) {
    const std::string bytes = HexToBytes(c.bytes);
    EXPECT_EQ(this->CodePage().ToAnsi(c.text), bytes) << c.bytes;
    EXPECT_EQ(this->CodePage().ToText(bytes), c.text) << c.bytes;
  }
}

// Sequences that no character encodes to: duplicates of other rows, private use, bytes without a
// character of their own, lead bytes without a valid trail byte.
TYPED_TEST_P(CodePageConformance, OtherByteSequencesDecodeAsWindowsDecodesThem) {
  const struct Case {
    const char* bytes;
    std::u16string text;
  } cases[] = {
      {"EEE0", u"髙"},   {"ED95", u"﨑"},      {"8790", u"≒"},    {"FA54", u"￢"},
      {"EEEF", u"ⅰ"},    {"F040", u"\uE000"},  {"8540", u"・"},   {"8220", u"・"},
      {"82", u"・"},     {"41E0", u"A・"},     {"80", u"\u0080"}, {"A0", u"\uF8F0"},
      {"FD", u"\uF8F1"}, {"FE41", u"\uF8F2A"}, {"FF", u"\uF8F3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(this->CodePage().ToText(HexToBytes(c.bytes)), c.text) << c.bytes;
  }
}

// Without best-fit mapping, a character the code page lacks becomes "?", one for each UTF-16 unit
// of it; a duplicate is encoded where Windows encodes it.
TYPED_TEST_P(CodePageConformance, CharactersAreEncodedAsWindowsEncodesThem) {
  const struct Case {
    std::u16string text;
    const char* bytes;
  } cases[] = {
      {u"é", "3F"},
      {u"¥", "3F"},
      {u"−", "3F"},
      {u"—", "3F"},
      {u"한", "3F"},
      {u"A\u00e9B", "413F42"},
      {u"😀A", "3F3F41"},
      {u"\xD800", "3F"},
      {u"\xDC00"
       u"AB",
       "3F4142"},
      {u"≒", "81E0"},
      {u"ⅰ", "FA40"},
      {u"\uE000", "F040"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(this->CodePage().ToAnsi(c.text), HexToBytes(c.bytes)) << c.bytes;
  }
}

REGISTER_TYPED_TEST_SUITE_P(CodePageConformance, LeadBytesAreTheTwoDoubleByteRanges,
                            JapaneseTextGoesThereAndBack,
                            OtherByteSequencesDecodeAsWindowsDecodesThem,
                            CharactersAreEncodedAsWindowsEncodesThem);

}  // namespace conformance
