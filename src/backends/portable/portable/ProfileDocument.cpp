#include "portable/ProfileDocument.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/CodePage.h"

namespace platform::posix {
namespace {

// A section of up to this many entries is walked to find a key, quicker than indexing it; a
// larger one is indexed, so that reading every key of it stays linear.
constexpr size_t kWalkedEntries = 16;

bool IsBlank(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

size_t SkipBlanks(StringView text, size_t from) {
  while (from < text.size() && IsBlank(text[from])) ++from;
  return from;
}

// Index just past the last non-blank character before `end`, but not before `begin`.
size_t BackOverBlanks(StringView text, size_t begin, size_t end) {
  while (end > begin && IsBlank(text[end - 1])) --end;
  return end;
}

// Index just past an entry's name that begins at `begin`, before the blanks that follow it; `eq`
// is the index of the line's first "=" after it, npos when it has none.
size_t NameEnd(StringView text, size_t begin, size_t eq) {
  return BackOverBlanks(text, begin, eq != StringView::npos ? eq : text.size());
}

StringView Trim(StringView text) {
  const size_t begin = SkipBlanks(text, 0);
  return text.substr(begin, BackOverBlanks(text, begin, text.size()) - begin);
}

// The profile functions keep names and values as NUL-terminated strings.
StringView CutAtNul(StringView text) {
  return text.substr(0, text.find(u'\0'));
}

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

// A hash of a name as lookups compare names: ASCII letters in upper case.
size_t HashOfName(StringView name) {
  uint64_t h = 14695981039346656037ull;
  for (char16_t c : name) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    h = (h ^ c) * 1099511628211ull;
  }
  return static_cast<size_t>(Mix(h));
}

// A hash of a key's name in one section.
size_t HashOfKey(size_t section, StringView name) {
  return static_cast<size_t>(Mix(HashOfName(name) + section * 0x9E3779B97F4A7C15ull));
}

bool HasAny(StringView text, StringView characters) {
  return text.find_first_of(characters) != StringView::npos;
}

}  // namespace

void ProfileDocument::NameTable::Reset(size_t ids) {
  if (ids == 0) {
    slots_ = {};
    return;
  }
  size_t capacity = 8;
  while (capacity < 2 * ids) capacity *= 2;
  slots_.assign(capacity, kNone);
}

ProfileDocument::Offset ProfileDocument::NameTable::TagOf(size_t hash) {
  // The hash's top bits: its low bits choose the slot.
  return static_cast<Offset>(hash >> (sizeof(size_t) * 8 - (32 - kIdBits))) << kIdBits;
}

template <class Same>
ProfileDocument::Offset ProfileDocument::NameTable::Find(size_t hash, const Same& same) const {
  if (slots_.empty()) return kNone;
  const Offset tag = TagOf(hash);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Offset slot = slots_[i];
    if (slot == kNone) return kNone;
    if ((slot & ~kIdMask) == tag && same(slot & kIdMask)) return slot & kIdMask;
  }
}

template <class Same>
void ProfileDocument::NameTable::Add(size_t hash, Offset id, const Same& same) {
  const Offset tag = TagOf(hash);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Offset& slot = slots_[i];
    if (slot == kNone) {
      slot = tag | id;
      return;
    }
    if ((slot & ~kIdMask) == tag && same(slot & kIdMask)) return;
  }
}

StringView ProfileDocument::LookupName(StringView name) {
  return Trim(CutAtNul(name));
}

ProfileDocument::ProfileDocument(platform::ICodePage& codePage)
    : codePage_(&codePage), lines_{Line{0, 0, 0}} {
  Index();
}

size_t ProfileDocument::UnitBytes() const {
  return encoding_ == ProfileEncoding::Utf16Le || encoding_ == ProfileEncoding::Utf16Be ? 2 : 1;
}

std::string_view ProfileDocument::RawOf(size_t line) const {
  const Line& at = lines_[line];
  return std::string_view(bytes_).substr(at.rawBegin,
                                         lines_[line + 1].rawBegin - at.endBytes - at.rawBegin);
}

std::string_view ProfileDocument::EndOf(size_t line) const {
  const Line& at = lines_[line];
  return std::string_view(bytes_).substr(lines_[line + 1].rawBegin - at.endBytes, at.endBytes);
}

StringView ProfileDocument::TextOf(size_t line) const {
  const Line& at = lines_[line];
  const size_t begin = at.textBegin;
  const size_t end = lines_[line + 1].textBegin - at.endBytes / UnitBytes();
  return StringView(text_).substr(begin, end - begin);
}

ProfileDocument ProfileDocument::Parse(std::string_view bytes, platform::ICodePage& codePage) {
  return Parse(std::string(bytes), codePage);
}

ProfileDocument ProfileDocument::Parse(std::string&& bytes, platform::ICodePage& codePage) {
  if (bytes.size() > kMaxBytes) throw std::length_error("profile document too large");
  ProfileDocument doc(codePage);
  doc.bytes_ = std::move(bytes);
  const std::string_view all = doc.bytes_;
  if (all.starts_with("\xFF\xFE")) {
    doc.encoding_ = ProfileEncoding::Utf16Le;
    doc.bomBytes_ = 2;
  } else if (all.starts_with("\xFE\xFF")) {
    doc.encoding_ = ProfileEncoding::Utf16Be;
    doc.bomBytes_ = 2;
  } else if (all.starts_with("\xEF\xBB\xBF")) {
    doc.encoding_ = ProfileEncoding::Utf8;
    doc.bomBytes_ = 3;
  }
  doc.SplitLines();
  doc.DecodeLines();
  doc.Index();
  return doc;
}

void ProfileDocument::SplitLines() {
  const std::string_view body = Body();
  const size_t unit = UnitBytes();
  const bool ansi = encoding_ == ProfileEncoding::Ansi;
  // The code page's lead bytes, asked once rather than for each byte of the file; with the line
  // breaks, the bytes a byte-wide text is looked at for.
  std::array<bool, 256> lead{};
  if (ansi) {
    platform::ICodePage& codePage = *codePage_;
    for (size_t b = 0; b < lead.size(); ++b) lead[b] = codePage.IsLeadByte(static_cast<uint8_t>(b));
  }
  std::array<bool, 256> notable = lead;
  notable['\r'] = notable['\n'] = true;
  // The code unit at a byte offset; a lone last byte of UTF-16 reads as a unit of its own.
  auto unitAt = [&](size_t offset) -> char16_t {
    const auto b0 = static_cast<uint8_t>(body[offset]);
    if (unit == 1) return b0;
    const uint8_t b1 = offset + 1 < body.size() ? static_cast<uint8_t>(body[offset + 1]) : 0;
    return encoding_ == ProfileEncoding::Utf16Le ? static_cast<char16_t>(b0 | (b1 << 8))
                                                 : static_cast<char16_t>((b0 << 8) | b1);
  };
  lines_.clear();
  bool breakSeen = false;
  size_t start = 0;
  size_t pos = 0;
  while (pos < body.size()) {
    if (unit == 1) {
      while (pos < body.size() && !notable[static_cast<uint8_t>(body[pos])]) ++pos;
      if (pos == body.size()) break;
    }
    const char16_t c = unitAt(pos);
    // A lead byte of the code page takes the byte after it, a line break too, as the
    // conversion of the whole file does.
    if (ansi && pos + 1 < body.size() && lead[static_cast<uint8_t>(c)]) {
      pos += 2;
      continue;
    }
    // A lone last byte of UTF-16 never ends a line: it stays with the line's text.
    if ((c != u'\r' && c != u'\n') || pos + unit > body.size()) {
      pos += unit;
      continue;
    }
    size_t endBytes = unit;
    if (c == u'\r' && pos + 2 * unit <= body.size() && unitAt(pos + unit) == u'\n') {
      endBytes += unit;
    }
    if (!breakSeen) {
      lineBreak_ = endBytes == 2 * unit ? u"\r\n" : (c == u'\r' ? u"\r" : u"\n");
      breakSeen = true;
    }
    lines_.push_back({static_cast<Offset>(bomBytes_ + start), 0, static_cast<Offset>(endBytes)});
    pos += endBytes;
    start = pos;
  }
  if (start < body.size()) lines_.push_back({static_cast<Offset>(bomBytes_ + start), 0, 0});
  lines_.push_back({static_cast<Offset>(bytes_.size()), 0, 0});
}

void ProfileDocument::DecodeLines() {
  // The whole file is converted at once and then cut where its line breaks are. The cuts match
  // those of the bytes whenever the conversion takes the bytes as SplitLines does; should it
  // not, each line is converted on its own.
  String text = Decode(Body());
  const size_t unit = UnitBytes();
  size_t start = 0;
  size_t line = 0;
  bool aligned = true;
  for (size_t pos = 0; pos < text.size() && aligned;) {
    const char16_t c = text[pos];
    if (c != u'\r' && c != u'\n') {
      ++pos;
      continue;
    }
    const size_t endUnits = c == u'\r' && pos + 1 < text.size() && text[pos + 1] == u'\n' ? 2 : 1;
    aligned = line < LineCount() && lines_[line].endBytes == endUnits * unit;
    if (aligned) lines_[line++].textBegin = static_cast<Offset>(start);
    pos += endUnits;
    start = pos;
  }
  if (aligned && start < text.size()) {
    aligned = line < LineCount() && lines_[line].endBytes == 0;
    if (aligned) lines_[line++].textBegin = static_cast<Offset>(start);
  }
  if (aligned && line == LineCount()) {
    text_ = std::move(text);
  } else {
    text = String();
    text_.clear();
    for (size_t i = 0; i < LineCount(); ++i) {
      lines_[i].textBegin = static_cast<Offset>(text_.size());
      text_ += Decode(RawOf(i));
      text_ += Decode(EndOf(i));
    }
  }
  lines_.back().textBegin = static_cast<Offset>(text_.size());
}

bool ProfileDocument::EndsInLeadByte(std::string_view raw) const {
  if (encoding_ != ProfileEncoding::Ansi) return false;
  platform::ICodePage& codePage = *codePage_;
  size_t pos = 0;
  while (pos + 1 < raw.size()) {
    pos += codePage.IsLeadByte(static_cast<uint8_t>(raw[pos])) ? 2 : 1;
  }
  return pos + 1 == raw.size() && codePage.IsLeadByte(static_cast<uint8_t>(raw[pos]));
}

String ProfileDocument::Decode(std::string_view raw) const {
  switch (encoding_) {
    case ProfileEncoding::Ansi:
      return codePage_->ToText(raw);
    case ProfileEncoding::Utf8:
      return Utf8ToString(raw);
    case ProfileEncoding::Utf16Le:
    case ProfileEncoding::Utf16Be:
      break;
  }
  const bool le = encoding_ == ProfileEncoding::Utf16Le;
  String text;
  text.reserve((raw.size() + 1) / 2);
  for (size_t i = 0; i < raw.size(); i += 2) {
    const auto b0 = static_cast<uint8_t>(raw[i]);
    const uint8_t b1 = i + 1 < raw.size() ? static_cast<uint8_t>(raw[i + 1]) : 0;
    text.push_back(le ? static_cast<char16_t>(b0 | (b1 << 8))
                      : static_cast<char16_t>((b0 << 8) | b1));
  }
  return text;
}

std::string ProfileDocument::Encode(StringView text) const {
  switch (encoding_) {
    case ProfileEncoding::Ansi:
      return codePage_->ToAnsi(text);
    case ProfileEncoding::Utf8:
      return StringToUtf8(text);
    case ProfileEncoding::Utf16Le:
    case ProfileEncoding::Utf16Be:
      break;
  }
  const bool le = encoding_ == ProfileEncoding::Utf16Le;
  std::string raw;
  raw.reserve(text.size() * 2);
  for (char16_t c : text) {
    const auto lo = static_cast<char>(c & 0xFF);
    const auto hi = static_cast<char>(c >> 8);
    raw.push_back(le ? lo : hi);
    raw.push_back(le ? hi : lo);
  }
  return raw;
}

void ProfileDocument::Index() {
  sections_.clear();
  entries_.clear();
  sections_.push_back({kNone, 0});
  for (size_t i = 0; i < LineCount(); ++i) {
    const StringView text = TextOf(i);
    const size_t begin = SkipBlanks(text, 0);
    if (begin == text.size()) continue;
    if (text[begin] == u'[') {
      const size_t close = text.rfind(u']');
      if (close != StringView::npos && close > begin) {
        sections_.push_back({static_cast<Offset>(i), static_cast<Offset>(entries_.size())});
        continue;
      }
    }
    Entry entry{};
    entry.line = static_cast<Offset>(i);
    entry.nameBegin = static_cast<Offset>(begin);
    const size_t eq = text.find(u'=', begin);
    entry.hasValue = eq != StringView::npos;
    const StringView name = CutAtNul(text.substr(begin, NameEnd(text, begin, eq) - begin));
    entry.nameSize = static_cast<Offset>(name.size());
    if (entry.hasValue) {
      const StringView value = Trim(text.substr(eq + 1));
      entry.valueBegin = static_cast<Offset>(value.data() - text.data());
      entry.valueSize = static_cast<Offset>(value.size());
    }
    entry.listed = entry.hasValue && !name.starts_with(u';');
    entries_.push_back(entry);
  }

  sectionTable_.Reset(sections_.size());
  for (size_t s = 0; s < sections_.size(); ++s) {
    const StringView name = SectionName(s);
    sectionTable_.Add(HashOfName(name), static_cast<Offset>(s),
                      [&](Offset other) { return SameTextAscii(SectionName(other), name); });
  }
  size_t indexed = 0;
  for (size_t s = 0; s < sections_.size(); ++s) {
    const size_t count = EntriesEnd(s) - sections_[s].firstEntry;
    if (count > kWalkedEntries) indexed += count;
  }
  entryTable_.Reset(indexed);
  for (size_t s = 0; s < sections_.size(); ++s) {
    const size_t first = sections_[s].firstEntry;
    const size_t end = EntriesEnd(s);
    if (end - first <= kWalkedEntries) continue;
    for (size_t e = first; e < end; ++e) {
      const StringView name = NameOf(entries_[e]);
      entryTable_.Add(HashOfKey(s, name), static_cast<Offset>(e), [&](Offset other) {
        return other >= first && other < end && SameTextAscii(NameOf(entries_[other]), name);
      });
    }
  }
}

StringView ProfileDocument::SectionName(size_t section) const {
  const Offset header = sections_[section].header;
  if (header == kNone) return {};
  const StringView text = TextOf(header);
  const size_t begin = SkipBlanks(text, 0);
  const size_t close = text.rfind(u']');
  return CutAtNul(Trim(text.substr(begin + 1, close - begin - 1)));
}

size_t ProfileDocument::EntriesEnd(size_t section) const {
  return section + 1 < sections_.size() ? sections_[section + 1].firstEntry : entries_.size();
}

ProfileDocument::Offset ProfileDocument::FindSection(StringView name) const {
  return sectionTable_.Find(
      HashOfName(name), [&](Offset section) { return SameTextAscii(SectionName(section), name); });
}

StringView ProfileDocument::NameOf(const Entry& entry) const {
  return TextOf(entry.line).substr(entry.nameBegin, entry.nameSize);
}

StringView ProfileDocument::ValueOf(const Entry& entry) const {
  return TextOf(entry.line).substr(entry.valueBegin, entry.valueSize);
}

const ProfileDocument::Entry* ProfileDocument::FindEntry(size_t section, StringView name) const {
  const StringView wanted = LookupName(name);
  const size_t first = sections_[section].firstEntry;
  const size_t end = EntriesEnd(section);
  if (end - first <= kWalkedEntries) {
    for (size_t e = first; e < end; ++e) {
      if (SameTextAscii(NameOf(entries_[e]), wanted)) return &entries_[e];
    }
    return nullptr;
  }
  const Offset found = entryTable_.Find(HashOfKey(section, wanted), [&](Offset e) {
    return e >= first && e < end && SameTextAscii(NameOf(entries_[e]), wanted);
  });
  return found == kNone ? nullptr : &entries_[found];
}

TNameList ProfileDocument::SectionNames() const {
  size_t characters = 0;
  for (size_t s = 1; s < sections_.size(); ++s) characters += SectionName(s).size() + 1;
  TNameList names;
  names.Reserve(characters);
  for (size_t s = 1; s < sections_.size(); ++s) {
    const StringView name = SectionName(s);
    if (!name.empty()) names.Add(name);
  }
  return names;
}

std::vector<String> ProfileDocument::KeyNames(StringView section) const {
  // The key list takes the section by its name as listed, blanks and all, where a value's lookup
  // trims the name first: a header such as "[Control\t\0]" lists as "Control\t", gives its keys
  // to that name, and holds no value under "Control".
  std::vector<String> names;
  const Offset found = FindSection(CutAtNul(section));
  if (found != kNone) {
    for (size_t e = sections_[found].firstEntry; e < EntriesEnd(found); ++e) {
      if (entries_[e].listed) names.emplace_back(NameOf(entries_[e]));
    }
  }
  return names;
}

std::optional<String> ProfileDocument::Value(StringView section, StringView key) const {
  const Offset found = FindSection(LookupName(section));
  const Entry* entry = found != kNone ? FindEntry(found, key) : nullptr;
  if (entry == nullptr || !entry->hasValue) return std::nullopt;
  StringView value = CutAtNul(ValueOf(*entry));
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return String(value);
}

String ProfileDocument::ReadString(StringView section, StringView key,
                                   StringView defaultValue) const {
  if (std::optional<String> value = Value(section, key)) {
    return value->substr(0, kValueBufferChars - 1);
  }
  return DefaultString(defaultValue);
}

String ProfileDocument::DefaultString(StringView defaultValue) {
  constexpr size_t kMaxChars = kValueBufferChars - 1;
  // The default loses its trailing spaces (spaces only) before it is cut to fit.
  String fallback(CutAtNul(defaultValue));
  fallback.erase(fallback.find_last_not_of(u' ') + 1);
  return fallback.substr(0, kMaxChars);
}

std::string ProfileDocument::KeepBytes(size_t line, size_t textUnits, size_t rawUnits) const {
  const std::string_view raw = RawOf(line);
  std::string prefix(raw.substr(0, std::min(rawUnits * UnitBytes(), raw.size())));
  // A lone last byte of UTF-16 read as a whole unit; complete it so that text can follow.
  if (prefix.size() % UnitBytes() != 0) prefix.push_back('\0');
  const StringView wanted = TextOf(line).substr(0, textUnits);
  // A lead byte left at the end would take the first byte of what follows.
  return Decode(prefix) == wanted && !EndsInLeadByte(prefix) ? prefix : Encode(wanted);
}

bool ProfileDocument::Splice(size_t at, size_t count, const std::vector<NewLine>& lines) {
  std::string raw;
  String text;
  std::vector<Line> made;
  made.reserve(lines.size());
  const size_t rawFrom = lines_[at].rawBegin;
  const size_t rawTo = lines_[at + count].rawBegin;
  const size_t textFrom = lines_[at].textBegin;
  const size_t textTo = lines_[at + count].textBegin;
  for (const NewLine& line : lines) {
    made.push_back({static_cast<Offset>(rawFrom + raw.size()),
                    static_cast<Offset>(textFrom + text.size()),
                    static_cast<Offset>(line.end.size())});
    raw += line.raw;
    raw += line.end;
    text += line.text;
    text += Decode(line.end);
  }
  if (bytes_.size() - (rawTo - rawFrom) + raw.size() > kMaxBytes) return false;
  bytes_.replace(rawFrom, rawTo - rawFrom, raw);
  text_.replace(textFrom, textTo - textFrom, text);
  // The lines after the change move by what it added or took away.
  for (size_t i = at + count; i < lines_.size(); ++i) {
    Line& moved = lines_[i];
    moved.rawBegin = static_cast<Offset>(moved.rawBegin + raw.size() - (rawTo - rawFrom));
    moved.textBegin =
        static_cast<Offset>(size_t{moved.textBegin} + text.size() - (textTo - textFrom));
  }
  const auto first = lines_.begin() + static_cast<std::ptrdiff_t>(at);
  lines_.erase(first, first + static_cast<std::ptrdiff_t>(count));
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), made.begin(), made.end());
  return true;
}

bool ProfileDocument::Insert(size_t at, const std::vector<String>& texts) {
  std::vector<NewLine> lines;
  size_t from = at;
  if (at > 0 && EndOf(at - 1).empty()) {
    NewLine last{std::string(RawOf(at - 1)), Encode(lineBreak_), String(TextOf(at - 1))};
    // A lone last byte of UTF-16 read as a whole unit; completed, it reads the same.
    if (last.raw.size() % UnitBytes() != 0) last.raw.push_back('\0');
    // A lead byte alone at the end takes the next byte with it: the first byte of the line
    // break goes to it, so that the line reads as before and a whole line break follows.
    if (EndsInLeadByte(last.raw)) {
      last.raw.push_back(last.end.front());
      last.text = Decode(last.raw);
    }
    lines.push_back(std::move(last));
    from = at - 1;
  }
  for (const String& text : texts) {
    NewLine line{Encode(text), Encode(lineBreak_), {}};
    line.text = Decode(line.raw);
    lines.push_back(std::move(line));
  }
  return Splice(from, at - from, lines);
}

bool ProfileDocument::SetValue(StringView section, StringView key, StringView value) {
  static constexpr char16_t kBreaks[] = {u'\r', u'\n', u'\0'};
  const StringView breaks(kBreaks, 3);
  if (HasAny(section, breaks) || HasAny(key, breaks) || HasAny(value, breaks)) return false;
  const String sectionName(Trim(section));
  const String keyName(Trim(key));
  const String keyLine = keyName + u"=" + String(value);
  if (HasAny(keyName, u"=")) return false;
  if (keyName.starts_with(u'[') && keyLine.find(u']', 1) != String::npos) return false;
  // A name the file's encoding cannot hold would never be found again.
  if (Decode(Encode(sectionName)) != sectionName || Decode(Encode(keyName)) != keyName) {
    return false;
  }

  const Offset found = FindSection(sectionName);
  if (found == kNone) {
    if (!Insert(LineCount(), {u"[" + sectionName + u"]", keyLine})) return false;
  } else if (const Entry* entry = FindEntry(found, keyName)) {
    if (entry->hasValue && ValueOf(*entry) == value) return true;
    const size_t at = entry->line;
    const std::string_view raw = RawOf(at);
    const StringView text = TextOf(at);
    // The line keeps its bytes up to the value (or up to the name when it had no "="). Blanks
    // and "=" are single ASCII units in every encoding, never inside a well-formed multibyte
    // character, so the same positions are found in the raw units; KeepBytes checks that the
    // bytes before them still read as the text does.
    auto rawUnit = [&](size_t i) -> char16_t {
      return UnitBytes() == 1 ? static_cast<uint8_t>(raw[i]) : text[i];
    };
    const size_t rawCount = (raw.size() + UnitBytes() - 1) / UnitBytes();
    const size_t eq = text.find(u'=', entry->nameBegin);
    const size_t nameEnd = NameEnd(text, entry->nameBegin, eq);
    std::string bytes;
    if (entry->hasValue) {
      size_t textKeep = eq + 1;
      size_t rawKeep = 0;
      while (rawKeep < rawCount && rawUnit(rawKeep) != u'=') ++rawKeep;
      rawKeep = std::min(rawKeep + 1, rawCount);
      if (entry->valueSize != 0) {
        textKeep = SkipBlanks(text, textKeep);
        while (rawKeep < rawCount && IsBlank(rawUnit(rawKeep))) ++rawKeep;
      }
      bytes = KeepBytes(at, textKeep, rawKeep) + Encode(value);
    } else if (entry->nameBegin + entry->nameSize < nameEnd) {
      // The name ends at a NUL, as reads see it: the value goes right after the name, and what
      // followed the NUL, never read, goes.
      size_t rawKeep = 0;
      while (rawKeep < rawCount && rawUnit(rawKeep) != u'\0') ++rawKeep;
      bytes =
          KeepBytes(at, entry->nameBegin + entry->nameSize, rawKeep) + Encode(u"=" + String(value));
    } else {
      size_t rawKeep = rawCount;
      while (rawKeep > 0 && IsBlank(rawUnit(rawKeep - 1))) --rawKeep;
      bytes = KeepBytes(at, nameEnd, rawKeep) + Encode(u"=" + String(value));
    }
    NewLine line{std::move(bytes), std::string(EndOf(at)), {}};
    line.text = Decode(line.raw);
    if (!Splice(at, 1, {std::move(line)})) return false;
  } else {
    size_t at = sections_[found].header == kNone ? 0 : sections_[found].header + 1;
    for (size_t e = sections_[found].firstEntry; e < EntriesEnd(found); ++e) {
      if (entries_[e].listed) at = entries_[e].line + 1;
    }
    if (!Insert(at, {keyLine})) return false;
  }
  Index();
  return true;
}

bool ProfileDocument::Holds(StringView section, StringView key, StringView value) const {
  const Offset found = FindSection(LookupName(section));
  const Entry* entry = found != kNone ? FindEntry(found, key) : nullptr;
  return entry != nullptr && entry->hasValue && ValueOf(*entry) == Trim(value);
}

std::vector<std::string> ProfileDocument::LineBytes() const {
  std::vector<std::string> lines;
  lines.reserve(LineCount());
  for (size_t i = 0; i < LineCount(); ++i) {
    lines.emplace_back(bytes_, lines_[i].rawBegin, lines_[i + 1].rawBegin - lines_[i].rawBegin);
  }
  return lines;
}

}  // namespace platform::posix
