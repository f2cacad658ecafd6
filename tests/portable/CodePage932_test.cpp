// The conversion of code page 932 that the Linux build uses: the conformance suite, and every one-
// and two-byte sequence and every UTF-16 unit against what Windows' own functions give (the
// fixture, recorded under Wine).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/CodePageConformance.h"
#include "portable/CodePage932.h"

namespace {

// The type the conformance suite is instantiated with below; it hands the suite the code page
// under test.
class CodePage932World {
 public:
  platform::ICodePage& CodePage() { return platform::CodePage932(); }
};

}  // namespace

namespace conformance {
// Stands in the suite's own namespace because googletest needs the names the suite registered
// there, so the unnamed namespace is closed before it and reopened after.
INSTANTIATE_TYPED_TEST_SUITE_P(CodePage932, CodePageConformance, CodePage932World);
}  // namespace conformance

namespace {

// The fixture once parsed. A first byte without a row in pairs is taken as no lead byte, and a
// high byte without a row in encodings as 256 units that cannot be encoded.
struct Reference {
  std::array<bool, 256> lead{};
  std::array<std::u16string, 256> single;
  std::map<int, std::vector<std::u16string>> pairs;   // lead byte -> 256 trail bytes
  std::map<int, std::vector<std::string>> encodings;  // high byte -> 256 units; "" unmappable
  std::vector<std::pair<std::u16string, std::string>> surrogates;
};

// Reads UTF-16 units written in hex and parted by dots: "0041.0042" gives U+0041 and U+0042. The
// word "none" gives empty text.
std::u16string Units(const std::string& field) {
  std::u16string units;
  if (field == "none") return units;
  std::istringstream in(field);
  for (std::string unit; std::getline(in, unit, '.');) {
    units.push_back(static_cast<char16_t>(std::stoul(unit, nullptr, 16)));
  }
  return units;
}

// Reads bytes written as pairs of hex digits: "8C6F" gives 8C 6F. The bound is i + 1 < size, as
// size - 1 would wrap around on an empty field.
std::string Bytes(const std::string& field) {
  std::string bytes;
  for (size_t i = 0; i + 1 < field.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoul(field.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Parses the fixture on the first call and shares the result with every later test. A file that
// does not open is reported by EXPECT, since ASSERT cannot return from a lambda that yields a
// value; the reference then stays empty.
const Reference& LoadReference() {
  static const Reference ref = [] {
    Reference r;
    std::ifstream in(DR4_CODEPAGE_FIXTURE);
    EXPECT_TRUE(in) << DR4_CODEPAGE_FIXTURE;
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string tag, first;
      fields >> tag;
      if (tag.empty() || tag[0] == '#') continue;
      // A lead line has no index, only lead bytes, so it is handled before the read below would
      // take its first byte for one.
      if (tag == "lead") {
        while (fields >> first) r.lead[std::stoul(first, nullptr, 16)] = true;
        continue;
      }
      fields >> first;
      // Here the first field is the text itself, so this comes before it would be parsed as a
      // number.
      if (tag == "s") {
        std::string bytes;
        fields >> bytes;
        r.surrogates.emplace_back(Units(first), Bytes(bytes));
        continue;
      }
      const int index = static_cast<int>(std::stoul(first, nullptr, 16));
      if (tag == "1") {
        std::string units;
        fields >> units;
        r.single[static_cast<size_t>(index)] = Units(units);
      }
      // Entries are appended in order, so an entry's place in the row is its trail byte or low
      // byte. The tag is tested before the read, which leaves other lines alone.
      for (std::string entry; (tag == "2" || tag == "w") && fields >> entry;) {
        if (tag == "2") r.pairs[index].push_back(Units(entry));
        if (tag == "w") r.encodings[index].push_back(entry == "-" ? "" : Bytes(entry));
      }
    }
    return r;
  }();
  return ref;
}

// Bytes as hex for failure messages. The loop takes them as unsigned char, as a negative char
// would print as FFFFFF8C; the buffer holds two digits, a space and the terminator.
std::string Show(const std::string& bytes) {
  std::string s;
  char hex[4];
  for (unsigned char c : bytes) {
    snprintf(hex, sizeof hex, "%02X ", c);
    s += hex;
  }
  return s;
}

class CodePage932 : public testing::Test {
 protected:
  platform::ICodePage& cp = platform::CodePage932();
  const Reference& ref = LoadReference();
};

// The later tests index rows without a bounds check and take a missing row as an answer, so the
// rows' sizes are checked here.
TEST_F(CodePage932, TheFixtureIsComplete) {
  EXPECT_EQ(ref.pairs.size(), 60u);
  for (const auto& [lead, row] : ref.pairs) EXPECT_EQ(row.size(), 256u) << lead;
  for (const auto& [high, row] : ref.encodings) EXPECT_EQ(row.size(), 256u) << high;
  EXPECT_FALSE(ref.surrogates.empty());
}

TEST_F(CodePage932, LeadBytesAreWindowsLeadBytes) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(cp.IsLeadByte(static_cast<uint8_t>(b)), ref.lead[static_cast<size_t>(b)]) << b;
  }
}

TEST_F(CodePage932, EverySingleByteDecodesAsWindowsDecodesIt) {
  for (int b = 0; b < 256; ++b) {
    // The count constructor keeps byte 0 as a character of the string.
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(cp.ToText(byte), ref.single[static_cast<size_t>(b)]) << Show(byte);
  }
}

TEST_F(CodePage932, EveryTwoByteSequenceDecodesAsWindowsDecodesIt) {
  for (int first = 0; first < 256; ++first) {
    const auto row = ref.pairs.find(first);
    for (int second = 0; second < 256; ++second) {
      const std::string seq{static_cast<char>(first), static_cast<char>(second)};
      // A first byte that is not a lead byte decodes on its own, and so does the second.
      const std::u16string want =
          row != ref.pairs.end()
              ? row->second[static_cast<size_t>(second)]
              : ref.single[static_cast<size_t>(first)] + ref.single[static_cast<size_t>(second)];
      ASSERT_EQ(cp.ToText(seq), want) << Show(seq);
    }
  }
}

TEST_F(CodePage932, EveryUnitEncodesAsWindowsEncodesIt) {
  for (unsigned unit = 0; unit < 0x10000; ++unit) {
    // Unit 0x8868 is looked up in row 0x88 at entry 0x68.
    const auto row = ref.encodings.find(static_cast<int>(unit >> 8));
    std::string want = row == ref.encodings.end() ? "" : row->second[unit & 0xFF];
    // A missing row and an empty entry both mean unmappable, for which "?" is expected.
    if (want.empty()) want = "?";
    const std::u16string text(1, static_cast<char16_t>(unit));
    ASSERT_EQ(cp.ToAnsi(text), want) << std::hex << unit;
  }
}

// What Windows round-trips, the conversion round-trips: every encodable unit comes back.
TEST_F(CodePage932, EncodedUnitsDecodeBack) {
  for (const auto& [high, row] : ref.encodings) {
    for (unsigned low = 0; low < 256; ++low) {
      const auto unit = static_cast<char16_t>(static_cast<unsigned>(high) << 8 | low);
      // An unmappable unit encodes to "?" and would come back as U+003F.
      if (row[low].empty()) continue;
      EXPECT_EQ(cp.ToText(cp.ToAnsi(std::u16string(1, unit))), std::u16string(1, unit))
          << std::hex << static_cast<unsigned>(unit);
    }
  }
}

TEST_F(CodePage932, SurrogatesEncodeAsWindowsEncodesThem) {
  for (const auto& [text, bytes] : ref.surrogates) {
    // Compared as hex so that a mismatch prints readable bytes.
    EXPECT_EQ(Show(cp.ToAnsi(text)), Show(bytes)) << Show(bytes);
  }
}

}  // namespace
