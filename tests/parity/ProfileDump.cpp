/*
 * Reads tab-separated lists of lookups and writes, and prints a Reader's answers as text. Records
 * splits the input into lines and fields, Unescape decodes each field, and ParseQueries and
 * ParseWrites fit the fields into three slots. Dump keeps the order in which the reader lists
 * sections and keys, so two dumps agree only when that order does too.
 */
#include "parity/ProfileDump.h"

#include <cstdio>
#include <string>

namespace profiledump {
namespace {

String Unescape(std::string_view field) {
  String raw = Utf8ToString(field);
  String out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == u'\\' && i + 1 < raw.size() && raw[i + 1] == u'\\') {
      out.push_back(u'\\');
      ++i;
    } else if (raw[i] == u'\\' && i + 5 < raw.size() && raw[i + 1] == u'u') {
      // Yields one UTF-16 unit, so a character beyond U+FFFF is spelled as two escapes. An escape
      // cut short by the end of the field is copied as it stands, but four characters that do not
      // start a hex number make stoul throw.
      out.push_back(
          static_cast<char16_t>(std::stoul(StringToUtf8(raw.substr(i + 2, 4)), nullptr, 16)));
      i += 5;
    } else {
      out.push_back(raw[i]);
    }
  }
  return out;
}

// The tab-separated fields of every line that is neither empty nor a comment.
std::vector<std::vector<String>> Records(std::string_view utf8) {
  std::vector<std::vector<String>> records;
  size_t pos = 0;
  while (pos < utf8.size()) {
    size_t end = utf8.find('\n', pos);
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view line = utf8.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::vector<String> fields;
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      // On the last field tab is npos, and the huge count is cut by substr to the rest of the
      // line.
      fields.push_back(Unescape(line.substr(start, tab - start)));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    records.push_back(std::move(fields));
  }
  return records;
}

}  // namespace

std::vector<Query> ParseQueries(std::string_view utf8) {
  std::vector<Query> queries;
  for (auto& fields : Records(utf8)) {
    // Missing fields become empty and extra ones are dropped, so a lookup without a default gets
    // an empty one.
    fields.resize(3);
    queries.push_back({fields[0], fields[1], fields[2]});
  }
  return queries;
}

std::vector<Write> ParseWrites(std::string_view utf8) {
  std::vector<Write> writes;
  for (auto& fields : Records(utf8)) {
    fields.resize(3);
    writes.push_back({fields[0], fields[1], fields[2]});
  }
  return writes;
}

std::string Quote(StringView text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    char escape[8];
    if (c == u'\\' || c == u'"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || (c >= 0x7F && c <= 0xA0)) {
      std::snprintf(escape, sizeof escape, c < 0x80 ? "\\x%02X" : "\\u%04X",
                    static_cast<unsigned>(c));
      out += escape;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      // Both halves of a surrogate pair are converted together, since neither has a UTF-8 form
      // alone.
      out += StringToUtf8(text.substr(i, 2));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += StringToUtf8(text.substr(i, 1));
    }
  }
  return out + "\"";
}

std::string Dump(Reader& reader, const std::vector<Query>& queries) {
  std::string out;
  const std::vector<String> sections = reader.Sections();
  out += "sections " + std::to_string(sections.size()) + "\n";
  for (const String& section : sections) {
    const std::vector<String> keys = reader.Keys(section);
    out += "[" + Quote(section) + "] keys " + std::to_string(keys.size()) + "\n";
    for (const String& key : keys) {
      const String value = reader.Value(section, key, kMissing);
      // The size counts UTF-16 units before quoting, so a value of one tab prints as "\x09" (1).
      out += "  " + Quote(key) + " = " + Quote(value) + " (" + std::to_string(value.size()) + ")\n";
    }
  }
  for (const Query& query : queries) {
    const String value = reader.Value(query.section, query.key, query.defaultValue);
    out += "query [" + Quote(query.section) + "] " + Quote(query.key) + " default " +
           Quote(query.defaultValue) + " = " + Quote(value) + " (" + std::to_string(value.size()) +
           ")\n";
  }
  return out;
}

}  // namespace profiledump
