/*
 * Converts text between the system's ANSI code page and UTF-16. Each conversion calls the API
 * twice, first without a buffer to learn the length, then to fill a string of that length.
 */
#include <windows.h>

#include "platform/CodePage.h"

namespace platform {
namespace {

class Win32CodePage final : public ICodePage {
 public:
  bool IsLeadByte(uint8_t byte) override { return IsDBCSLeadByte(byte) != 0; }

  std::u16string ToText(std::string_view ansi) override {
    // The API treats a length of zero as an error, so empty text is answered before it.
    if (ansi.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                        reinterpret_cast<wchar_t*>(out.data()), n);
    return out;
  }

  std::string ToAnsi(std::u16string_view text) override {
    if (text.empty()) return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    // Without best-fit mapping, a character the code page lacks becomes the default character, not
    // a lookalike. The second call must use the same flags, or the measured length may not match.
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide,
                                      static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(text.size()),
                        out.data(), n, nullptr, nullptr);
    return out;
  }
};

}  // namespace

ICodePage& ICodePage::Native() {
  static Win32CodePage instance;
  return instance;
}

}  // namespace platform
