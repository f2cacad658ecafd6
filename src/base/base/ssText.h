// The text type of the system and the conversions at its edges.
//
// Text in the core is UTF-16 (positions count UTF-16 code units, 1-based where a function says
// so). ANSI text is bytes in the system's ANSI code page; its conversions live with the code page
// service (platform/CodePage.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using String = std::u16string;
using StringView = std::u16string_view;
using AnsiString = std::string;

// UTF-8 <-> UTF-16. Ill-formed input becomes U+FFFD rather than failing: these serve file names,
// messages and test output, never data that must round-trip.
String Utf8ToString(std::string_view utf8);
std::string StringToUtf8(StringView text);

// UTF-16LE bytes <-> text. Unpacking stops at the first NUL unit; an odd trailing byte is no
// character.
String Utf16LeToString(std::span<const uint8_t> bytes);
void AppendUtf16Le(std::vector<uint8_t>& bytes, StringView text);

// Decimal text of a signed integer.
String IntToStr(long long value);

// The standard string-to-integer conversion: leading blanks and a sign are accepted, trailing
// blanks are not; anything else, or a value outside 32 bits, raises EConvertError with
// "'%s' は整数ではありません".
int32_t StrToInt(StringView text);
// The same conversion without the error: false when the text does not convert.
bool TryStrToInt(StringView text, int32_t& value);

// Replaces each "%s" or "%d" of the pattern, in order, with the next argument's text; "%%" is a
// percent sign. Missing arguments leave the directive as it stands.
String Format(StringView pattern, std::initializer_list<StringView> args);

// Removes trailing characters with codes U+0000 to U+0020.
String TrimRight(StringView text);

// Equal length and equal code units, with only the ASCII letters a-z folded to A-Z.
bool SameTextAscii(StringView a, StringView b);
