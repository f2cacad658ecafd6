// Text functions: substrings that tolerate out-of-range arguments, a position search, and
// byte-wise substrings of ANSI text that never cut a double-byte character in half.
#pragma once

#include <cstdint>

#include "base/ssText.h"

// Up to Count characters of S from the 1-based position Index; an Index below 1 counts as 1.
// Empty when S is empty, Count is below 1 or Index lies beyond the end.
String SafeCopy(StringView S, int32_t Index, int32_t Count);

// The 1-based position of the first occurrence of SubStr in S, code units compared exactly; 0
// when either is empty or SubStr does not occur.
int32_t SubStrPos(StringView SubStr, StringView S);

// Up to Count bytes of S from the 1-based byte Index, without the trail byte of a character cut
// at the start or the lead byte of a character cut at the end.
AnsiString MBCSCopy(const AnsiString& S, int32_t Index, int32_t Count);

// True when B can begin a double-byte character in the ANSI code page.
bool IsLeadByte(uint8_t B);

// Kinds of the bytes of ANSI text.
enum : int32_t { MbcsSingleByte = 0, MbcsLeadByte = 1, MbcsTrailByte = 2 };

// The kind of the byte at Target within the NUL-terminated ANSI text that begins at Str, found
// by walking from Str: a NUL at or before Target answers MbcsSingleByte, as does a Target before
// Str.
int32_t MbcsByteKindAt(const char* Str, const char* Target);
bool IsLeadByteAt(const char* Str, const char* Target);
bool IsTrailByteAt(const char* Str, const char* Target);
