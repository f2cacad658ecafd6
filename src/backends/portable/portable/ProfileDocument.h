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

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/NameList.h"
#include "base/ssText.h"
#include "platform/CodePage.h"

namespace platform::posix {

enum class ProfileEncoding { Ansi, Utf8, Utf16Le, Utf16Be };

class ProfileDocument {
 public:
  // Characters of the buffer the values are read into: at most one less come back.
  static constexpr size_t kValueBufferChars = 2048;
  // The largest document: places in it are kept in 32 bits. Files read are far smaller.
  static constexpr size_t kMaxBytes = size_t{1} << 27;

  // The document of a file that does not exist yet: ANSI text with CR LF line ends. ANSI text is
  // read and written in `codePage`, which must outlive the document.
  explicit ProfileDocument(platform::ICodePage& codePage);
  // Throws std::length_error for more than kMaxBytes.
  static ProfileDocument Parse(std::string_view bytes, platform::ICodePage& codePage);
  static ProfileDocument Parse(std::string&& bytes, platform::ICodePage& codePage);

  ProfileEncoding Encoding() const { return encoding_; }
  // The code page its ANSI text is read and written in.
  platform::ICodePage& CodePage() const { return *codePage_; }
  // The line end of the file: the first one it holds, CR LF when it holds none.
  StringView LineBreak() const { return lineBreak_; }

  // Every listed section name in file order, duplicates included.
  TNameList SectionNames() const;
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
  // a section header, a section or key name that the file's encoding cannot hold, or a document
  // that would grow past kMaxBytes. A value character the encoding cannot hold is written as
  // the code page writes it.
  bool SetValue(StringView section, StringView key, StringView value);

  // The file's bytes: untouched lines as they were read.
  const std::string& Bytes() const { return bytes_; }
  // The bytes of each line, its line end included (the byte-order mark is no line's).
  std::vector<std::string> LineBytes() const;

 private:
  // The document is its bytes and their text, each held once; lines, sections and entries are
  // places in them, so that a file of a million short lines costs a few times its size.
  using Offset = uint32_t;
  static constexpr Offset kNone = UINT32_MAX;

  // A line's bytes run from rawBegin to the next line's rawBegin, its line end (endBytes of
  // them) last. Its text runs likewise in text_ from textBegin, its line end's text units
  // (endBytes / UnitBytes() of them) last. A last line of no bytes marks the end.
  struct Line {
    Offset rawBegin;
    Offset textBegin : 29;
    Offset endBytes : 3;
  };
  // A line as a change makes it.
  struct NewLine {
    std::string raw;  // without its line end
    std::string end;
    String text;
  };
  // An entry is held as places in its line's text, which NameOf and ValueOf read.
  struct Entry {
    Offset line;
    Offset nameBegin;  // index of the name's first character in the line's text
    Offset nameSize;   // the name's length, up to its first NUL
    // The value without surrounding blanks; quotes and NULs still in.
    Offset valueBegin;
    Offset valueSize;
    bool hasValue;  // the line holds a "="
    bool listed;
  };
  // A section's name is read from its header line; its entries are those from firstEntry to the
  // next section's first.
  struct Section {
    Offset header;  // kNone for the unnamed section before the first header
    Offset firstEntry;
  };
  // Ids (of sections or entries) by a hash of their names as lookups compare them: open
  // addressing, at most half full, the first id of a name kept. A slot holds an id and, in the
  // bits an id never needs, a few bits of its hash, so that a probe compares names only where
  // those match.
  class NameTable {
   public:
    // Ids stay below 2^kIdBits - 1: every section and entry takes a line of at least one
    // character and a line end, but the last.
    static constexpr int kIdBits = 27;
    static_assert(kMaxBytes / 2 + 1 < (size_t{1} << kIdBits) - 1,
                  "every id fits in a slot beside its tag, and no slot in use reads as empty");
    static constexpr Offset kIdMask = (Offset{1} << kIdBits) - 1;

    void Reset(size_t ids);
    template <class Same>
    Offset Find(size_t hash, const Same& same) const;
    template <class Same>
    void Add(size_t hash, Offset id, const Same& same);

   private:
    static Offset TagOf(size_t hash);
    std::vector<Offset> slots_;
  };

  size_t LineCount() const { return lines_.size() - 1; }
  std::string_view RawOf(size_t line) const;
  std::string_view EndOf(size_t line) const;
  StringView TextOf(size_t line) const;
  std::string_view Body() const { return std::string_view(bytes_).substr(bomBytes_); }

  // Cuts the bytes into lines, each with its line end.
  void SplitLines();
  // Gives each line its text.
  void DecodeLines();
  // True when the bytes end in a lead byte of the code page that has no byte after it.
  bool EndsInLeadByte(std::string_view raw) const;
  String Decode(std::string_view raw) const;
  std::string Encode(StringView text) const;
  // The bytes that hold the first `textUnits` text units of a line, kept as they are where
  // they decode to that text, else that text encoded afresh.
  std::string KeepBytes(size_t line, size_t textUnits, size_t rawUnits) const;
  size_t UnitBytes() const;
  void Index();
  StringView SectionName(size_t section) const;
  size_t EntriesEnd(size_t section) const;
  StringView NameOf(const Entry& entry) const;
  StringView ValueOf(const Entry& entry) const;
  // The first section whose name is `name` as lookups compare names; kNone when none is.
  Offset FindSection(StringView name) const;
  const Entry* FindEntry(size_t section, StringView name) const;
  // Puts `lines` in place of the `count` lines from `at`; false, changing nothing, when the
  // document would grow past kMaxBytes.
  bool Splice(size_t at, size_t count, const std::vector<NewLine>& lines);
  // Adds lines of these texts before line `at`, in the file's encoding and line end.
  bool Insert(size_t at, const std::vector<String>& texts);

  platform::ICodePage* codePage_;
  ProfileEncoding encoding_ = ProfileEncoding::Ansi;
  String lineBreak_ = u"\r\n";
  size_t bomBytes_ = 0;
  std::string bytes_;  // the file's bytes, its byte-order mark first
  String text_;        // the text of every line, its line end's too, one after another
  std::vector<Line> lines_;
  std::vector<Section> sections_;
  std::vector<Entry> entries_;
  // The first section of each name.
  NameTable sectionTable_;
  // In the sections of many entries, the first entry of each name in each; a smaller section
  // is walked.
  NameTable entryTable_;
};

}  // namespace platform::posix
