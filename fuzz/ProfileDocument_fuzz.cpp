// The profile document on any bytes: parsed, one key set as the repair run sets it, written out
// and parsed again. The key must read back, every other section and key must read as before,
// and every line but the one written must keep its bytes.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "portable/CodePage932.h"
#include "portable/ProfileDocument.h"

namespace {

using platform::posix::ProfileDocument;

constexpr char16_t kSection[] = u"Control";
constexpr char16_t kKey[] = u"Update201610/CorporateNo";

void Require(bool holds) {
  if (!holds) std::abort();
}

// Whether reading `key` of the listed section `section` reads the key that is set: a value's
// lookup takes both names trimmed and cut at a NUL, so "Control\t" reads the "Control" that the
// write may add.
bool IsSetKey(StringView section, StringView key) {
  return SameTextAscii(ProfileDocument::LookupName(section), kSection) &&
         SameTextAscii(ProfileDocument::LookupName(key), kKey);
}

// A listed key and what it reads.
struct KeyReading {
  String name;
  std::optional<String> value;
};

struct Section {
  String name;
  std::vector<KeyReading> keys;
};

std::vector<KeyReading> ReadKeys(const ProfileDocument& doc, StringView section) {
  std::vector<KeyReading> keys;
  for (String& name : doc.KeyNames(section)) {
    std::optional<String> value = doc.Value(section, name);
    keys.push_back({std::move(name), std::move(value)});
  }
  return keys;
}

// The listed section names once each, and the unnamed section's: a name listed again reads the
// same first section.
std::vector<StringView> Distinct(const std::vector<String>& names) {
  std::vector<StringView> distinct;
  std::unordered_set<StringView> seen;
  for (const String& name : names) {
    if (seen.insert(name).second) distinct.push_back(name);
  }
  if (seen.insert(StringView()).second) distinct.push_back(StringView());
  return distinct;
}

// The lines of `before` that are not in `after`, after the lines both share at the start and
// at the end are taken off; likewise the lines of `after` that are not in `before`.
void Differences(const std::vector<std::string>& before, const std::vector<std::string>& after,
                 size_t& removed, size_t& added, size_t& firstRemoved) {
  size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  removed = before.size() - head - tail;
  added = after.size() - head - tail;
  firstRemoved = head;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ProfileDocument doc = ProfileDocument::Parse(bytes, platform::CodePage932());
  Require(doc.Bytes() == bytes);

  // What the document reads before the key is set in it.
  const TNameList sectionList = doc.SectionNames();
  const std::vector<String> sections(sectionList.begin(), sectionList.end());
  std::vector<Section> before;
  for (StringView name : Distinct(sections)) {
    before.push_back({String(name), ReadKeys(doc, name)});
  }
  std::vector<std::string> linesBefore = doc.LineBytes();
  const platform::posix::ProfileEncoding encoding = doc.Encoding();

  Require(doc.SetValue(kSection, kKey, u"1"));
  const std::string written = doc.Bytes();
  const ProfileDocument after = ProfileDocument::Parse(written, platform::CodePage932());

  // The key reads back.
  Require(after.Value(kSection, kKey) == String(u"1"));

  // Every other section and key reads as before; the set key's section may be new at the end.
  const TNameList sectionListAfter = after.SectionNames();
  std::vector<String> sectionsAfter(sectionListAfter.begin(), sectionListAfter.end());
  if (sectionsAfter.size() == sections.size() + 1) {
    Require(SameTextAscii(sectionsAfter.back(), kSection));
    sectionsAfter.pop_back();
  }
  Require(sectionsAfter == sections);
  for (Section& section : before) {
    std::vector<KeyReading>& keys = section.keys;
    std::vector<String> keysAfter = after.KeyNames(section.name);
    if (SameTextAscii(section.name, kSection) && keysAfter.size() == keys.size() + 1) {
      std::erase_if(keysAfter, [&](const String& key) { return IsSetKey(section.name, key); });
      std::erase_if(keys, [&](const KeyReading& key) { return IsSetKey(section.name, key.name); });
    }
    Require(keysAfter.size() == keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      Require(keysAfter[i] == keys[i].name);
      if (!IsSetKey(section.name, keys[i].name)) {
        Require(after.Value(section.name, keys[i].name) == keys[i].value);
      }
    }
  }

  // One line changed, or lines added with at most the last line gaining its line end.
  const std::vector<std::string> linesAfter = after.LineBytes();
  // A lone last byte of UTF-16LE that reads as LF becomes a whole LF once the write completes
  // it, and so joins a lone CR ending the line before into one CR LF.
  const bool completed = bytes.size() % 2 != written.size() % 2;
  if (completed && encoding == platform::posix::ProfileEncoding::Utf16Le &&
      linesBefore.size() >= 2 && linesBefore.back() == "\n" &&
      linesBefore[linesBefore.size() - 2].ends_with(std::string_view("\r\0", 2))) {
    linesBefore[linesBefore.size() - 2] += linesBefore.back();
    linesBefore.pop_back();
  }
  size_t removed = 0, added = 0, first = 0;
  Differences(linesBefore, linesAfter, removed, added, first);
  Require(removed <= 1);
  if (removed == 1 && added > 1) {
    // The last line, which had no line end, keeps its bytes before the one it gets now.
    Require(first + 1 == linesBefore.size());
    Require(linesAfter[first].starts_with(linesBefore[first]));
  }
  return 0;
}
