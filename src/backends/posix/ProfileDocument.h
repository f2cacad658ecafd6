// One profile (INI) file held as its own bytes, read the way the Windows profile functions read
// it and changed one line at a time, so that every line a write does not touch keeps its bytes.
//
// Reading, as GetPrivateProfileStringW does:
// - Text is UTF-16LE or UTF-16BE after a byte-order mark, UTF-8 after its mark, otherwise the
//   ANSI code page. CR LF, LF and a lone CR all end a line.
// - Blanks are tab, LF, VT, FF, CR and space; names and values lose them at both ends.
// - A line whose first non-blank character is "[" and that holds a "]" later starts a section,
//   named by what lies between the "[" and the last "]". Lines before the first section belong
//   to an unnamed section, which is never listed, nor is any other section of empty name.
// - Any other non-blank line is an entry: a name and, after the first "=", a value. A line
//   without "=" is an entry without a value: never listed, and a lookup that finds it answers
//   the default.
// - Names, section and key alike, match with only the ASCII letters compared without regard to
//   case; the first section of a name and its first entry of a name are the ones found. Key
//   lists leave out entries whose name begins with ";", though a lookup still finds them.
// - A value read back loses one pair of surrounding quotes ("..." or '...'); a NUL ends a name
//   or a value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ssText.h"

namespace platform::posix {

enum class ProfileEncoding { Ansi, Utf8, Utf16Le, Utf16Be };

class ProfileDocument {
 public:
  // Characters of the buffer the values are read into: at most one less come back.
  static constexpr size_t kValueBufferChars = 2048;

  // The document of a file that does not exist yet: ANSI text with CR LF line ends.
  ProfileDocument();
  static ProfileDocument Parse(std::string_view bytes);

  ProfileEncoding Encoding() const { return encoding_; }
  // The line end of the file: the first one it holds, CR LF when it holds none.
  StringView LineBreak() const { return lineBreak_; }

  // Every listed section name in file order, duplicates included.
  std::vector<String> SectionNames() const;
  // The listed keys of the first section of that name, in file order, duplicates included.
  std::vector<String> KeyNames(StringView section) const;
  // The value as read back, in full; nothing when the section or key is missing or the entry
  // has no value.
  std::optional<String> Value(StringView section, StringView key) const;
  // What GetPrivateProfileStringW answers with a buffer of kValueBufferChars: the value cut to
  // fit, else the default cut to fit and without trailing blanks.
  String ReadString(StringView section, StringView key, StringView defaultValue) const;
  // What GetPrivateProfileStringW answers when it finds no value.
  static String DefaultString(StringView defaultValue);
  // A section's or key's name as a value's lookup takes it: up to the first NUL, without
  // surrounding blanks.
  static StringView LookupName(StringView name);
  // True when a lookup finds the key with that value (as a write of it leaves it).
  bool Holds(StringView section, StringView key, StringView value) const;

  // Sets the key's value: replaces the value of the entry a lookup finds, else adds the key
  // after the last listed key of the first section of that name (right after its header when it
  // has none), else adds the section with the key at the end. Section and key names lose their
  // surrounding blanks, as lookups do. False, changing nothing, when the value would not read
  // back under that key: a line break or NUL anywhere, "=" in the key, a key that would read as
  // a section header, or a section or key name that the file's encoding cannot hold. A value
  // character the encoding cannot hold is written as the code page writes it.
  bool SetValue(StringView section, StringView key, StringView value);

  // The file's bytes: untouched lines as they were read.
  std::string Bytes() const;
  // The bytes of each line, its line end included (the byte-order mark is no line's).
  std::vector<std::string> LineBytes() const;

 private:
  struct Line {
    std::string raw;  // the line's bytes without its line end
    std::string end;  // the line end's bytes; empty on a last line without one
    String text;
  };
  // An entry is held as places in its line's text, which NameOf and ValueOf read.
  struct Entry {
    size_t line;
    size_t nameBegin;  // index of the name's first character in the line's text
    size_t nameSize;   // the name's length, up to its first NUL
    bool hasValue;
    size_t eq;       // index of the "=" in the line's text
    size_t nameEnd;  // index just past the name, before blanks
    // The value without surrounding blanks; quotes and NULs still in.
    size_t valueBegin;
    size_t valueSize;
    bool listed;
  };
  struct Section {
    String name;
    size_t header;  // line of the header; npos for the unnamed section before the first one
    std::vector<Entry> entries;
    // In a section of many entries, the first entry of each name, names folded as lookups
    // compare them; empty in a small section, which a lookup walks.
    std::unordered_map<String, size_t> entryIndex;
  };

  // Cuts the bytes into lines, each with its line end.
  void SplitLines(std::string_view body);
  // Gives each line its text.
  void DecodeLines(std::string_view body);
  // True when the bytes end in a lead byte of the code page that has no byte after it.
  bool EndsInLeadByte(std::string_view raw) const;
  String Decode(std::string_view raw) const;
  std::string Encode(StringView text) const;
  // The bytes that hold the first `units` text units of a line, kept as they are where they
  // decode to that text, else that text encoded afresh.
  std::string KeepBytes(const Line& line, size_t textUnits, size_t rawUnits) const;
  size_t UnitBytes() const;
  void Index();
  StringView NameOf(const Entry& entry) const;
  StringView ValueOf(const Entry& entry) const;
  const Section* FindSection(StringView name) const;
  const Entry* FindEntry(const Section& section, StringView name) const;
  void Insert(size_t at, const String& text);

  ProfileEncoding encoding_ = ProfileEncoding::Ansi;
  String lineBreak_ = u"\r\n";
  std::string bom_;
  std::vector<Line> lines_;
  std::vector<Section> sections_;
  // The first section of each name, names folded as lookups compare them.
  std::unordered_map<String, size_t> sectionIndex_;
};

}  // namespace platform::posix
