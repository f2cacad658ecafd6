/*
 * Keeps profile files as nested lists that are searched from the front by name, which preserves
 * the order and the first spelling of files, sections and keys. Test setup and WriteString both
 * change the data through Store, but WriteString first looks for a scripted failure and logs its
 * outcome. Writes, flushes and commits share one log and reads have another, while the const
 * inspection methods leave no trace in either. Commit answers only from what FailCommit set,
 * whatever happened to earlier writes.
 */
#include "support/FakeProfile.h"

#include <algorithm>

namespace {

constexpr size_t kMaxValueChars = 2047;

// The member pointer names the field to compare, so one search serves both files and sections; it
// returns end() when nothing matches.
template <class Item>
auto FindNamed(std::vector<Item>& items, StringView name, String Item::*field) {
  return std::find_if(items.begin(), items.end(),
                      [&](const Item& item) { return SameTextAscii(item.*field, name); });
}

// A stored value as the profile functions read it back: without the spaces and tabs around it,
// then without one pair of double quotes around it.
String AsRead(StringView value) {
  const size_t begin = value.find_first_not_of(u" \t");
  // A value of blanks alone reads as empty; without this return, substr would throw on npos.
  if (begin == StringView::npos) return {};
  value = value.substr(begin, value.find_last_not_of(u" \t") + 1 - begin);
  // The length check keeps a lone quote as it is. Blanks inside the quotes survive because
  // trimming came first: two spaces, then "a b" in quotes, then a space reads as a b.
  if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
    value = value.substr(1, value.size() - 2);
  }
  return String(value);
}

}  // namespace

FakeProfile::Call FakeProfile::WriteCall(StringView file, StringView section, StringView key,
                                         StringView value, bool ok) {
  return {Call::Kind::Write, String(file), String(section), String(key), String(value), ok};
}

FakeProfile::Call FakeProfile::FlushCall(StringView file) {
  return {Call::Kind::Flush, String(file), {}, {}, {}, true};
}

FakeProfile::Call FakeProfile::CommitCall(StringView failedFile) {
  // An empty name means the commit succeeded, so the result follows from the argument.
  return {Call::Kind::Commit, String(failedFile), {}, {}, {}, failedFile.empty()};
}

// The pointer leads into files_, so adding another file may invalidate it.
FakeProfile::File* FakeProfile::FindFile(StringView name) {
  auto it = FindNamed(files_, name, &File::name);
  return it == files_.end() ? nullptr : &*it;
}

const FakeProfile::File* FakeProfile::FindFile(StringView name) const {
  // The cast is sound because the other overload only searches and changes nothing.
  return const_cast<FakeProfile*>(this)->FindFile(name);
}

FakeProfile& FakeProfile::AddFile(StringView file) {
  if (!FindFile(file)) files_.push_back({String(file), {}});
  return *this;
}

void FakeProfile::Store(StringView file, StringView section, StringView key, StringView value) {
  // Must come first: it guarantees that FindFile on the next line does not return null.
  AddFile(file);
  auto& sections = FindFile(file)->sections;
  auto s = FindNamed(sections, section, &Section::name);
  // Takes the iterator insert returns, because growing the vector invalidates the old one.
  if (s == sections.end()) s = sections.insert(sections.end(), {String(section), {}});
  auto k = std::find_if(s->keys.begin(), s->keys.end(),
                        [&](const auto& entry) { return SameTextAscii(entry.first, key); });
  if (k == s->keys.end()) {
    s->keys.emplace_back(String(key), String(value));
  } else {
    // Replaces the value alone; the key keeps its position and the spelling it was first stored
    // with.
    k->second = String(value);
  }
}

FakeProfile& FakeProfile::SetString(StringView file, StringView section, StringView key,
                                    StringView value) {
  Store(file, section, key, value);
  return *this;
}

FakeProfile& FakeProfile::FailWritesTo(StringView file, uint32_t error) {
  // WriteString uses the first match, so a second entry for the same file does not change the
  // error it reports.
  failing_.push_back({String(file), error});
  return *this;
}

FakeProfile& FakeProfile::FailCommit(StringView file, uint32_t error) {
  failingCommit_ = platform::TWriteFailure{String(file), error};
  return *this;
}

bool FakeProfile::HasFile(StringView file) const {
  return FindFile(file) != nullptr;
}

std::vector<FakeProfile::Section> FakeProfile::Sections(StringView file) const {
  const File* found = FindFile(file);
  return found ? found->sections : std::vector<Section>();
}

std::optional<String> FakeProfile::Value(StringView file, StringView section,
                                         StringView key) const {
  for (const Section& s : Sections(file)) {
    if (!SameTextAscii(s.name, section)) continue;
    for (const auto& [name, value] : s.keys) {
      if (SameTextAscii(name, key)) return value;
    }
    // Stops at the first match, since Store never adds a second section whose name compares equal.
    return std::nullopt;
  }
  return std::nullopt;
}

TNameList FakeProfile::SectionNames(StringView file) {
  reads_.emplace_back(file);
  TNameList names;
  for (const Section& s : Sections(file)) names.Add(s.name);
  return names;
}

String FakeProfile::ReadString(StringView file, StringView section, StringView key,
                               StringView defaultValue) {
  // Logged before the lookup, so reads of missing files are recorded as well.
  reads_.emplace_back(file);
  const std::optional<String> value = Value(file, section, key);
  // Only a stored value is trimmed and unquoted; the default is passed on as given, and both are
  // cut to the limit afterwards. A key stored with an empty value reads as empty and does not fall
  // back to the default.
  return (value ? AsRead(*value) : String(defaultValue)).substr(0, kMaxValueChars);
}

platform::TProfileWrite FakeProfile::WriteString(StringView file, StringView section,
                                                 StringView key, StringView value) {
  const auto failing = std::find_if(
      failing_.begin(), failing_.end(),
      [&](const platform::TWriteFailure& failure) { return SameTextAscii(failure.File, file); });
  const bool ok = failing == failing_.end();
  // A refused write skips Store altogether, so it does not even create the file, yet it is still
  // logged below with ok false.
  if (ok) Store(file, section, key, value);
  calls_.push_back(WriteCall(file, section, key, value, ok));
  return ok ? platform::TProfileWrite::Succeeded()
            : platform::TProfileWrite::Failed(failing->Error);
}

bool FakeProfile::Flush(StringView file) {
  calls_.push_back(FlushCall(file));
  return false;  // as every flush answers
}

bool FakeProfile::Commit(std::vector<platform::TWriteFailure>& failures) {
  calls_.push_back(CommitCall(failingCommit_ ? StringView(failingCommit_->File) : StringView()));
  if (!failingCommit_) return true;
  // Replaces whatever the caller's list held; a successful commit leaves that list untouched.
  failures = {*failingCommit_};
  return false;
}

void PrintTo(const FakeProfile::Call& call, std::ostream* os) {
  if (call.kind == FakeProfile::Call::Kind::Flush) {
    *os << "Flush(" << StringToUtf8(call.file) << ")";
    return;
  }
  if (call.kind == FakeProfile::Call::Kind::Commit) {
    *os << "Commit()";
    if (!call.ok) *os << " -> false, " << StringToUtf8(call.file);
    return;
  }
  *os << "Write(" << StringToUtf8(call.file) << ", [" << StringToUtf8(call.section) << "] "
      << StringToUtf8(call.key) << "=" << StringToUtf8(call.value) << ") -> "
      << (call.ok ? "true" : "false");
}

namespace platform {

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads for types of this
// namespace have to be declared inside it.
void PrintTo(const TProfileWrite& write, std::ostream* os) {
  *os << (write.Done ? "done" : "failed") << " (error " << write.Error << ")";
}

void PrintTo(const TWriteFailure& failure, std::ostream* os) {
  *os << StringToUtf8(failure.File) << " (error " << failure.Error << ")";
}

}  // namespace platform
