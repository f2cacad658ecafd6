#include "posix/ProfileDocument.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/Seam.h"

namespace platform::posix {
namespace {

constexpr size_t npos = String::npos;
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

StringView Trim(StringView text) {
  const size_t begin = SkipBlanks(text, 0);
  return text.substr(begin, BackOverBlanks(text, begin, text.size()) - begin);
}

// The profile functions keep names and values as NUL-terminated strings.
StringView CutAtNul(StringView text) {
  return text.substr(0, text.find(u'\0'));
}

// A name as the index keys it: ASCII letters in upper case, as lookups compare them.
String FoldAscii(StringView name) {
  String folded(name);
  for (char16_t& c : folded) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return folded;
}

bool HasAny(StringView text, StringView characters) {
  return text.find_first_of(characters) != StringView::npos;
}

}  // namespace

StringView ProfileDocument::LookupName(StringView name) {
  return Trim(CutAtNul(name));
}

ProfileDocument::ProfileDocument() {
  Index();
}

size_t ProfileDocument::UnitBytes() const {
  return encoding_ == ProfileEncoding::Utf16Le || encoding_ == ProfileEncoding::Utf16Be ? 2 : 1;
}

ProfileDocument ProfileDocument::Parse(std::string_view bytes) {
  ProfileDocument doc;
  if (bytes.starts_with("\xFF\xFE")) {
    doc.encoding_ = ProfileEncoding::Utf16Le;
    doc.bom_ = bytes.substr(0, 2);
  } else if (bytes.starts_with("\xFE\xFF")) {
    doc.encoding_ = ProfileEncoding::Utf16Be;
    doc.bom_ = bytes.substr(0, 2);
  } else if (bytes.starts_with("\xEF\xBB\xBF")) {
    doc.encoding_ = ProfileEncoding::Utf8;
    doc.bom_ = bytes.substr(0, 3);
  }
  const std::string_view body = bytes.substr(doc.bom_.size());
  doc.SplitLines(body);
  doc.DecodeLines(body);
  doc.Index();
  return doc;
}

void ProfileDocument::SplitLines(std::string_view body) {
  const size_t unit = UnitBytes();
  platform::ICodePage& codePage = platform::Get<platform::ICodePage>();
  const bool ansi = encoding_ == ProfileEncoding::Ansi;
  // The code unit at a byte offset; a lone last byte of UTF-16 reads as a unit of its own.
  auto unitAt = [&](size_t offset) -> char16_t {
    const auto b0 = static_cast<uint8_t>(body[offset]);
    if (unit == 1) return b0;
    const uint8_t b1 = offset + 1 < body.size() ? static_cast<uint8_t>(body[offset + 1]) : 0;
    return encoding_ == ProfileEncoding::Utf16Le ? static_cast<char16_t>(b0 | (b1 << 8))
                                                 : static_cast<char16_t>((b0 << 8) | b1);
  };
  bool breakSeen = false;
  size_t start = 0;
  size_t pos = 0;
  while (pos < body.size()) {
    const char16_t c = unitAt(pos);
    // A lead byte of the code page takes the byte after it, a line break too, as the
    // conversion of the whole file does.
    if (ansi && pos + 1 < body.size() && codePage.IsLeadByte(static_cast<uint8_t>(c))) {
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
    lines_.push_back({std::string(body.substr(start, pos - start)),
                      std::string(body.substr(pos, endBytes)),
                      {}});
    pos += endBytes;
    start = pos;
  }
  if (start < body.size()) lines_.push_back({std::string(body.substr(start)), {}, {}});
}

void ProfileDocument::DecodeLines(std::string_view body) {
  // The whole file is converted at once and then cut where its line breaks are. The cuts match
  // those of the bytes whenever the conversion takes the bytes as SplitLines does; should it
  // not, each line is converted on its own.
  const String text = Decode(body);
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
    aligned = line < lines_.size() && lines_[line].end.size() == endUnits * unit;
    if (aligned) lines_[line++].text.assign(text, start, pos - start);
    pos += endUnits;
    start = pos;
  }
  if (aligned && start < text.size()) {
    aligned = line < lines_.size() && lines_[line].end.empty();
    if (aligned) lines_[line++].text.assign(text, start, text.size() - start);
  }
  if (aligned && line == lines_.size()) return;
  for (Line& each : lines_) each.text = Decode(each.raw);
}

bool ProfileDocument::EndsInLeadByte(std::string_view raw) const {
  if (encoding_ != ProfileEncoding::Ansi) return false;
  platform::ICodePage& codePage = platform::Get<platform::ICodePage>();
  size_t pos = 0;
  while (pos + 1 < raw.size()) {
    pos += codePage.IsLeadByte(static_cast<uint8_t>(raw[pos])) ? 2 : 1;
  }
  return pos + 1 == raw.size() && codePage.IsLeadByte(static_cast<uint8_t>(raw[pos]));
}

String ProfileDocument::Decode(std::string_view raw) const {
  switch (encoding_) {
    case ProfileEncoding::Ansi:
      return platform::Get<platform::ICodePage>().ToText(raw);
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
      return platform::Get<platform::ICodePage>().ToAnsi(text);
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
  sectionIndex_.clear();
  sections_.push_back({String(), npos, {}, {}});
  sectionIndex_.emplace(String(), 0);
  for (size_t i = 0; i < lines_.size(); ++i) {
    const StringView text = lines_[i].text;
    const size_t begin = SkipBlanks(text, 0);
    if (begin == text.size()) continue;
    if (text[begin] == u'[') {
      const size_t close = text.rfind(u']');
      if (close != StringView::npos && close > begin) {
        sections_.push_back(
            {String(CutAtNul(Trim(text.substr(begin + 1, close - begin - 1)))), i, {}, {}});
        sectionIndex_.emplace(FoldAscii(sections_.back().name), sections_.size() - 1);
        continue;
      }
    }
    Entry entry{};
    entry.line = i;
    entry.nameBegin = begin;
    entry.eq = text.find(u'=', begin);
    entry.hasValue = entry.eq != StringView::npos;
    entry.nameEnd = BackOverBlanks(text, begin, entry.hasValue ? entry.eq : text.size());
    const StringView name = CutAtNul(text.substr(begin, entry.nameEnd - begin));
    entry.nameSize = name.size();
    if (entry.hasValue) {
      const StringView value = Trim(text.substr(entry.eq + 1));
      entry.valueBegin = static_cast<size_t>(value.data() - text.data());
      entry.valueSize = value.size();
    }
    entry.listed = entry.hasValue && !name.starts_with(u';');
    sections_.back().entries.push_back(entry);
  }
  for (Section& section : sections_) {
    if (section.entries.size() <= kWalkedEntries) continue;
    for (size_t e = 0; e < section.entries.size(); ++e) {
      section.entryIndex.emplace(FoldAscii(NameOf(section.entries[e])), e);
    }
  }
}

const ProfileDocument::Section* ProfileDocument::FindSection(StringView name) const {
  const auto found = sectionIndex_.find(FoldAscii(LookupName(name)));
  return found == sectionIndex_.end() ? nullptr : &sections_[found->second];
}

StringView ProfileDocument::NameOf(const Entry& entry) const {
  return StringView(lines_[entry.line].text).substr(entry.nameBegin, entry.nameSize);
}

StringView ProfileDocument::ValueOf(const Entry& entry) const {
  return StringView(lines_[entry.line].text).substr(entry.valueBegin, entry.valueSize);
}

const ProfileDocument::Entry* ProfileDocument::FindEntry(const Section& section,
                                                         StringView name) const {
  const StringView wanted = LookupName(name);
  if (section.entryIndex.empty()) {
    for (const Entry& entry : section.entries) {
      if (SameTextAscii(NameOf(entry), wanted)) return &entry;
    }
    return nullptr;
  }
  const auto found = section.entryIndex.find(FoldAscii(wanted));
  return found == section.entryIndex.end() ? nullptr : &section.entries[found->second];
}

std::vector<String> ProfileDocument::SectionNames() const {
  std::vector<String> names;
  for (const Section& section : sections_) {
    if (!section.name.empty()) names.push_back(section.name);
  }
  return names;
}

std::vector<String> ProfileDocument::KeyNames(StringView section) const {
  // The key list takes the section by its name as listed, blanks and all, where a value's lookup
  // trims the name first: a header such as "[Control\t\0]" lists as "Control\t", gives its keys
  // to that name, and holds no value under "Control".
  std::vector<String> names;
  const auto listed = sectionIndex_.find(FoldAscii(CutAtNul(section)));
  if (listed != sectionIndex_.end()) {
    const Section* found = &sections_[listed->second];
    for (const Entry& entry : found->entries) {
      if (entry.listed) names.emplace_back(NameOf(entry));
    }
  }
  return names;
}

std::optional<String> ProfileDocument::Value(StringView section, StringView key) const {
  const Section* found = FindSection(section);
  const Entry* entry = found ? FindEntry(*found, key) : nullptr;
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

std::string ProfileDocument::KeepBytes(const Line& line, size_t textUnits, size_t rawUnits) const {
  std::string prefix = line.raw.substr(0, std::min(rawUnits * UnitBytes(), line.raw.size()));
  // A lone last byte of UTF-16 read as a whole unit; complete it so that text can follow.
  if (prefix.size() % UnitBytes() != 0) prefix.push_back('\0');
  const StringView wanted = StringView(line.text).substr(0, textUnits);
  // A lead byte left at the end would take the first byte of what follows.
  return Decode(prefix) == wanted && !EndsInLeadByte(prefix) ? prefix : Encode(wanted);
}

void ProfileDocument::Insert(size_t at, const String& text) {
  if (at > 0 && lines_[at - 1].end.empty()) {
    Line& last = lines_[at - 1];
    if (last.raw.size() % UnitBytes() != 0) last.raw.push_back('\0');
    last.end = Encode(lineBreak_);
    // A lead byte alone at the end takes the next byte with it: the first byte of the line
    // break goes to it, so that the line reads as before and a whole line break follows.
    if (EndsInLeadByte(last.raw)) {
      last.raw.push_back(last.end.front());
      last.text = Decode(last.raw);
    }
  }
  Line line;
  line.raw = Encode(text);
  line.end = Encode(lineBreak_);
  line.text = Decode(line.raw);
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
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

  const Section* found = FindSection(sectionName);
  if (found == nullptr) {
    Insert(lines_.size(), u"[" + sectionName + u"]");
    Insert(lines_.size(), keyLine);
  } else if (const Entry* entry = FindEntry(*found, keyName)) {
    if (entry->hasValue && ValueOf(*entry) == value) return true;
    Line& line = lines_[entry->line];
    // The line keeps its bytes up to the value (or up to the name when it had no "="). Blanks
    // and "=" are single ASCII units in every encoding, never inside a well-formed multibyte
    // character, so the same positions are found in the raw units; KeepBytes checks that the
    // bytes before them still read as the text does.
    auto rawUnit = [&](size_t i) -> char16_t {
      return UnitBytes() == 1 ? static_cast<uint8_t>(line.raw[i]) : line.text[i];
    };
    const size_t rawCount = (line.raw.size() + UnitBytes() - 1) / UnitBytes();
    std::string bytes;
    if (entry->hasValue) {
      size_t textKeep = entry->eq + 1;
      size_t rawKeep = 0;
      while (rawKeep < rawCount && rawUnit(rawKeep) != u'=') ++rawKeep;
      rawKeep = std::min(rawKeep + 1, rawCount);
      if (entry->valueSize != 0) {
        textKeep = SkipBlanks(line.text, textKeep);
        while (rawKeep < rawCount && IsBlank(rawUnit(rawKeep))) ++rawKeep;
      }
      bytes = KeepBytes(line, textKeep, rawKeep) + Encode(value);
    } else if (entry->nameBegin + entry->nameSize < entry->nameEnd) {
      // The name ends at a NUL, as reads see it: the value goes right after the name, and what
      // followed the NUL, never read, goes.
      size_t rawKeep = 0;
      while (rawKeep < rawCount && rawUnit(rawKeep) != u'\0') ++rawKeep;
      bytes = KeepBytes(line, entry->nameBegin + entry->nameSize, rawKeep) +
              Encode(u"=" + String(value));
    } else {
      size_t rawKeep = rawCount;
      while (rawKeep > 0 && IsBlank(rawUnit(rawKeep - 1))) --rawKeep;
      bytes = KeepBytes(line, entry->nameEnd, rawKeep) + Encode(u"=" + String(value));
    }
    line.raw = std::move(bytes);
    line.text = Decode(line.raw);
  } else {
    size_t at = found->header == npos ? 0 : found->header + 1;
    for (const Entry& e : found->entries) {
      if (e.listed) at = e.line + 1;
    }
    Insert(at, keyLine);
  }
  Index();
  return true;
}

bool ProfileDocument::Holds(StringView section, StringView key, StringView value) const {
  const Section* found = FindSection(section);
  const Entry* entry = found ? FindEntry(*found, key) : nullptr;
  return entry != nullptr && entry->hasValue && ValueOf(*entry) == Trim(value);
}

std::string ProfileDocument::Bytes() const {
  std::string bytes = bom_;
  for (const Line& line : lines_) bytes += line.raw + line.end;
  return bytes;
}

std::vector<std::string> ProfileDocument::LineBytes() const {
  std::vector<std::string> lines;
  lines.reserve(lines_.size());
  for (const Line& line : lines_) lines.push_back(line.raw + line.end);
  return lines;
}

}  // namespace platform::posix
