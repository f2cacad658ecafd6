// A stable text dump of what a profile reader reads back from one file: every section, every key
// listed in it and its value, then the answers to a list of lookups. The Windows probe and the
// Linux implementation print the same form, so two dumps compare as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/ssText.h"

namespace profiledump {

class Reader {
 public:
  virtual ~Reader() = default;
  virtual std::vector<String> Sections() = 0;
  virtual std::vector<String> Keys(StringView section) = 0;
  virtual String Value(StringView section, StringView key, StringView defaultValue) = 0;
};

// One lookup: "section<TAB>key[<TAB>default]" per line of a UTF-8 text; "#" starts a comment
// line. Fields may spell characters as \uXXXX and a backslash as \\.
struct Query {
  String section;
  String key;
  String defaultValue;
};
std::vector<Query> ParseQueries(std::string_view utf8);

// One write: "section<TAB>key<TAB>value" per line, spelled as for queries.
struct Write {
  String section;
  String key;
  String value;
};
std::vector<Write> ParseWrites(std::string_view utf8);

// The default given for every listed key, so that a key that reads back as missing shows.
inline constexpr char16_t kMissing[] = u"#missing#";

std::string Dump(Reader& reader, const std::vector<Query>& queries);

// Text quoted for the dump: UTF-8, with backslash, double quote, control characters, the
// no-break space and lone surrogates escaped.
std::string Quote(StringView text);

}  // namespace profiledump
