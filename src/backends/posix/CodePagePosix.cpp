// Code page 932 (Japanese Shift-JIS as Windows defines it), the ANSI code page of the Japanese
// Windows environments this tool repairs, converted with iconv.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/CodePage.h"

namespace platform {
namespace {

// Windows shows an undecodable byte sequence of code page 932 as the katakana middle dot and
// writes an unmappable character as a question mark; do the same.
constexpr char16_t kUndecodable = u'\u30FB';
constexpr char kUnmappable = '?';

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Converts as much as possible; returns the bytes consumed. Stops at the first bad sequence.
  size_t Convert(const char* in, size_t in_len, std::string& out) {
    char buffer[1024];
    char* src = const_cast<char*>(in);
    size_t left = in_len;
    while (left > 0) {
      char* dst = buffer;
      size_t room = sizeof buffer;
      const size_t rc = iconv(cd_, &src, &left, &dst, &room);
      out.append(buffer, static_cast<size_t>(dst - buffer));
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) break;
    }
    return in_len - left;
  }

 private:
  iconv_t cd_;
};

class Cp932CodePage final : public ICodePage {
 public:
  bool IsLeadByte(uint8_t byte) override {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  }

  std::u16string ToText(std::string_view ansi) override {
    Iconv cv("UTF-16LE", "CP932");
    std::u16string out;
    size_t pos = 0;
    while (pos < ansi.size()) {
      std::string utf16;
      pos += cv.Convert(ansi.data() + pos, ansi.size() - pos, utf16);
      for (size_t i = 0; i + 1 < utf16.size(); i += 2) {
        out.push_back(static_cast<char16_t>(static_cast<uint8_t>(utf16[i]) |
                                            (static_cast<uint8_t>(utf16[i + 1]) << 8)));
      }
      if (pos < ansi.size()) {
        // A lead byte swallows the byte after it unless that ends the text.
        const bool pair = IsLeadByte(static_cast<uint8_t>(ansi[pos])) && pos + 1 < ansi.size();
        out.push_back(kUndecodable);
        pos += pair ? 2 : 1;
      }
    }
    return out;
  }

  std::string ToAnsi(std::u16string_view text) override {
    Iconv cv("CP932", "UTF-16LE");
    std::string out;
    std::string utf16;
    utf16.reserve(text.size() * 2);
    for (char16_t c : text) {
      utf16.push_back(static_cast<char>(c & 0xFF));
      utf16.push_back(static_cast<char>(c >> 8));
    }
    size_t pos = 0;
    while (pos < utf16.size()) {
      pos += cv.Convert(utf16.data() + pos, utf16.size() - pos, out);
      if (pos < utf16.size()) {
        const auto unit = static_cast<char16_t>(static_cast<uint8_t>(utf16[pos]) |
                                                (static_cast<uint8_t>(utf16[pos + 1]) << 8));
        const bool surrogate_pair = unit >= 0xD800 && unit <= 0xDBFF && pos + 3 < utf16.size();
        out.push_back(kUnmappable);
        pos += surrogate_pair ? 4 : 2;
      }
    }
    return out;
  }
};

}  // namespace

ICodePage& ICodePage::Native() {
  static Cp932CodePage instance;
  return instance;
}

}  // namespace platform
