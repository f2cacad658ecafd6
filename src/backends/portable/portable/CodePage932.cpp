#include "portable/CodePage932.h"

#include <array>

namespace platform {
namespace {

#include "portable/Cp932Tables.inc"

// Windows writes an unmappable character, and each half of a surrogate pair, as a question mark.
constexpr char kUnmappable = '?';
constexpr char16_t kNoEncoding = 0xFFFF;  // never a code 932 byte sequence

bool IsSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// Row of kCp932Pair for each lead byte.
constexpr std::array<int, 256> PairRows() {
  std::array<int, 256> rows{};
  int next = 0;
  for (int b = 0; b < 256; ++b) rows[static_cast<size_t>(b)] = kCp932Lead[b] ? next++ : -1;
  return rows;
}
constexpr std::array<int, 256> kPairRow = PairRows();

// The encoding of every UTF-16 unit: one byte (below 0x100), a lead-trail pair, or kNoEncoding.
// Inverting the decoding in byte order gives it but for the listed exceptions, where Windows
// prefers another of the sequences that decode alike.
struct EncodeTable {
  std::array<char16_t, 0x10000> units;

  EncodeTable() {
    units.fill(kNoEncoding);
    for (unsigned b = 0; b < 256; ++b) {
      char16_t& slot = units[kCp932Single[b]];
      if (!kCp932Lead[b] && slot == kNoEncoding) slot = static_cast<char16_t>(b);
    }
    for (unsigned lead = 0; lead < 256; ++lead) {
      if (!kCp932Lead[lead]) continue;
      for (unsigned trail = 1; trail < 256; ++trail) {
        const char16_t unit = kCp932Pair[kPairRow[lead]][trail];
        if (unit != 0 && units[unit] == kNoEncoding) {
          units[unit] = static_cast<char16_t>(lead << 8 | trail);
        }
      }
    }
    for (const auto& exception : kCp932EncodeExceptions) units[exception[0]] = exception[1];
  }
};

const EncodeTable& Encoding() {
  static const EncodeTable table;
  return table;
}

class Cp932CodePage final : public ICodePage {
 public:
  bool IsLeadByte(uint8_t byte) override { return kCp932Lead[byte]; }

  std::u16string ToText(std::string_view ansi) override {
    // Never more units than bytes: written in place, then cut to what was written.
    std::u16string out(ansi.size(), u'\0');
    size_t units = 0;
    for (size_t pos = 0; pos < ansi.size();) {
      const auto byte = static_cast<uint8_t>(ansi[pos]);
      // A lead byte pairs with the byte after it; one that ends the text, or is followed by NUL,
      // decodes alone (as the undecodable mark) and the NUL stays a character of its own.
      if (kCp932Lead[byte] && pos + 1 < ansi.size()) {
        const auto trail = static_cast<uint8_t>(ansi[pos + 1]);
        const char16_t unit = kCp932Pair[kPairRow[byte]][trail];
        if (unit != 0) {
          out[units++] = unit;
          pos += 2;
          continue;
        }
      }
      out[units++] = kCp932Single[byte];
      ++pos;
    }
    out.resize(units);
    return out;
  }

  std::string ToAnsi(std::u16string_view text) override {
    const EncodeTable& table = Encoding();
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
      const char16_t code = IsSurrogate(c) ? kNoEncoding : table.units[c];
      if (code == kNoEncoding) {
        out.push_back(kUnmappable);
      } else if (code > 0xFF) {
        out.push_back(static_cast<char>(code >> 8));
        out.push_back(static_cast<char>(code & 0xFF));
      } else {
        out.push_back(static_cast<char>(code));
      }
    }
    return out;
  }
};

}  // namespace

ICodePage& CodePage932() {
  static Cp932CodePage instance;
  return instance;
}

}  // namespace platform
