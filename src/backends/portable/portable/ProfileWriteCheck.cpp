#include "portable/ProfileWriteCheck.h"

#include <unordered_set>
#include <utility>
#include <vector>

namespace platform::portable {
namespace {

using posix::ProfileDocument;

// A section name as listed, ASCII letters in one case, as sections are told apart.
String Folded(StringView name) {
  String folded(name);
  for (char16_t& c : folded) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return folded;
}

// Every section a read can reach, once each: the unnamed one before the first header, then the
// listed ones.
std::vector<String> ReachableSections(const ProfileDocument& doc) {
  std::vector<String> sections{String()};
  std::unordered_set<String> seen{String()};
  for (const StringView name : doc.SectionNames()) {
    if (seen.insert(Folded(name)).second) sections.emplace_back(name);
  }
  return sections;
}

}  // namespace

ProfileWriteCheck::ProfileWriteCheck(ProfileDocument expected, String section, String key)
    : expected_(std::move(expected)), section_(std::move(section)), key_(std::move(key)) {}

std::optional<ProfileWriteCheck> ProfileWriteCheck::For(std::string_view original,
                                                        StringView section, StringView key,
                                                        StringView value,
                                                        platform::ICodePage& codePage) {
  ProfileDocument expected = ProfileDocument::Parse(original, codePage);
  if (!expected.SetValue(section, key, value)) return std::nullopt;
  return ProfileWriteCheck(std::move(expected), String(section), String(key));
}

bool ProfileWriteCheck::Landed(std::string_view landed) const {
  const ProfileDocument doc = ProfileDocument::Parse(landed, expected_.CodePage());
  std::unordered_set<String> landedSections;
  for (const StringView name : doc.SectionNames()) landedSections.insert(Folded(name));
  for (const String& section : ReachableSections(expected_)) {
    if (!section.empty() && !landedSections.contains(Folded(section))) return false;
    for (const String& key : expected_.KeyNames(section)) {
      if (doc.Value(section, key) != expected_.Value(section, key)) return false;
    }
  }
  // The key written need not be listed (a name beginning with ";" is not).
  return doc.Value(section_, key_) == expected_.Value(section_, key_);
}

}  // namespace platform::portable
