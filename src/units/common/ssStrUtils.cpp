#include "common/ssStrUtils.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/Seam.h"

namespace {

// The bytes or characters from the 1-based position Start on, at most Length of them. Positions
// are 64-bit so that Index + Count cannot overflow.
template <class Text>
Text CopyRange(const Text& S, int64_t Start, int64_t Length) {
  const auto size = static_cast<int64_t>(S.size());
  if (Length <= 0 || Start > size) return Text();
  return Text(S.substr(static_cast<size_t>(Start - 1),
                       static_cast<size_t>(std::min(Length, size - Start + 1))));
}

}  // namespace

String SafeCopy(StringView S, int32_t Index, int32_t Count) {
  if (S.empty() || Count < 1) return String();
  return String(CopyRange(S, Index < 1 ? 1 : Index, Count));
}

int32_t SubStrPos(StringView SubStr, StringView S) {
  if (SubStr.empty() || S.empty()) return 0;
  const size_t pos = S.find(SubStr);
  return pos == StringView::npos ? 0 : static_cast<int32_t>(pos + 1);
}

AnsiString MBCSCopy(const AnsiString& S, int32_t Index, int32_t Count) {
  if (S.empty() || Count < 1) return AnsiString();
  const int64_t index = Index < 1 ? 1 : Index;
  const auto size = static_cast<int64_t>(S.size());
  const char* text = S.c_str();
  int64_t start = index;
  int64_t length = Count;
  // The range began in the middle of a character: skip its trail byte.
  if (index <= size && IsTrailByteAt(text, text + (index - 1))) {
    ++start;
    --length;
  }
  // The range ends in the middle of a character: drop its lead byte.
  const int64_t end = index + Count - 1;
  if (end <= size && IsLeadByteAt(text, text + (end - 1))) --length;
  return CopyRange(S, start, length);
}

bool IsLeadByte(uint8_t B) {
  return platform::Get<platform::ICodePage>().IsLeadByte(B);
}

int32_t MbcsByteKindAt(const char* Str, const char* Target) {
  if (Str == nullptr || Target < Str) return MbcsSingleByte;
  int32_t kind = MbcsSingleByte;
  for (const char* p = Str; p <= Target; ++p) {
    if (*p == '\0') return MbcsSingleByte;
    if (kind == MbcsLeadByte) {
      kind = MbcsTrailByte;
    } else {
      kind = IsLeadByte(static_cast<uint8_t>(*p)) ? MbcsLeadByte : MbcsSingleByte;
    }
  }
  return kind;
}

bool IsLeadByteAt(const char* Str, const char* Target) {
  return MbcsByteKindAt(Str, Target) == MbcsLeadByte;
}

bool IsTrailByteAt(const char* Str, const char* Target) {
  return MbcsByteKindAt(Str, Target) == MbcsTrailByte;
}
