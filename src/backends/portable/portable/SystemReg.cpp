#include "portable/SystemReg.h"

#include <algorithm>
#include <optional>

#include "platform/Registry.h"
#include "portable/NameCase.h"

namespace platform::posix {
namespace {

// A chain of links (a link whose target path passes through a further link) ends after this many
// steps, and one lookup follows at most this many links in all.
constexpr int kMaxLinkDepth = 16;
constexpr int kMaxLinksPerLookup = 64;
constexpr uint32_t kRegLinkType = 6;
constexpr StringView kMachineRoot = u"\\Registry\\Machine";
constexpr std::u16string_view kHeader = u"WINE REGISTRY Version 2";

// Takes the first non-empty component off a backslash-separated path; empty when none is left.
StringView TakeComponent(StringView& path) {
  while (!path.empty()) {
    const size_t end = std::min(path.find(u'\\'), path.size());
    const StringView part = path.substr(0, end);
    path.remove_prefix(std::min(end + 1, path.size()));
    if (!part.empty()) return part;
  }
  return {};
}

// The non-empty components of a backslash-separated path.
std::vector<StringView> Components(StringView path) {
  std::vector<StringView> parts;
  for (StringView part = TakeComponent(path); !part.empty(); part = TakeComponent(path)) {
    parts.push_back(part);
  }
  return parts;
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

StringView TrimLeft(StringView text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

StringView TrimBlanksRight(StringView text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads up to `maxDigits` digits of a base (8 or 16) from the front of `text`; none read is
// nullopt.
std::optional<uint32_t> TakeNumber(StringView& text, int base, size_t maxDigits) {
  uint32_t value = 0;
  size_t digits = 0;
  while (digits < maxDigits && digits < text.size()) {
    const int d = HexDigit(text[digits]);
    if (d < 0 || d >= base) break;
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

bool TakePrefix(StringView& text, StringView prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// The escaped text from the front of `text` up to the unescaped `terminator`, which is consumed;
// nullopt when the line ends first.
std::optional<String> TakeEscaped(StringView& text, char16_t terminator) {
  String out;
  while (!text.empty()) {
    const char16_t c = text.front();
    text.remove_prefix(1);
    if (c == terminator) return out;
    if (c != u'\\') {
      out.push_back(c);
      continue;
    }
    if (text.empty()) return std::nullopt;
    const char16_t e = text.front();
    if (e >= u'0' && e <= u'7') {
      out.push_back(static_cast<char16_t>(*TakeNumber(text, 8, 3)));
      continue;
    }
    text.remove_prefix(1);
    if (e == u'x') {
      const auto unit = TakeNumber(text, 16, 4);
      out.push_back(unit ? static_cast<char16_t>(*unit) : u'x');
      continue;
    }
    switch (e) {
      case u'a':
        out.push_back(u'\a');
        break;
      case u'b':
        out.push_back(u'\b');
        break;
      case u'e':
        out.push_back(u'\x1b');
        break;
      case u'f':
        out.push_back(u'\f');
        break;
      case u'n':
        out.push_back(u'\n');
        break;
      case u'r':
        out.push_back(u'\r');
        break;
      case u't':
        out.push_back(u'\t');
        break;
      case u'v':
        out.push_back(u'\v');
        break;
      default:
        out.push_back(e);
        break;  // \\, \", \[, \] and any other character as itself
    }
  }
  return std::nullopt;
}

// A quoted text that ends the line, stored as the registry stores strings: with their NUL.
std::optional<std::vector<uint8_t>> ParseQuoted(StringView text) {
  if (!TakePrefix(text, u"\"")) return std::nullopt;
  const auto body = TakeEscaped(text, u'"');
  if (!body || !TrimBlanksRight(text).empty()) return std::nullopt;
  std::vector<uint8_t> data;
  data.reserve(body->size() * 2 + 2);
  AppendUtf16Le(data, *body);
  data.insert(data.end(), {0, 0});
  return data;
}

// Comma-separated bytes of one or two hexadecimal digits; an empty list is no bytes.
std::optional<std::vector<uint8_t>> ParseHexBytes(StringView text) {
  std::vector<uint8_t> data;
  text = TrimBlanksRight(TrimLeft(text));
  if (text.empty()) return data;
  data.reserve(text.size() / 3 + 1);
  for (;;) {
    text = TrimLeft(text);
    const auto byte = TakeNumber(text, 16, 2);
    if (!byte) return std::nullopt;
    data.push_back(static_cast<uint8_t>(*byte));
    text = TrimLeft(text);
    if (text.empty()) return data;
    if (!TakePrefix(text, u",")) return std::nullopt;
  }
}

// "(N):" after str or hex: the value type in hexadecimal.
std::optional<uint32_t> ParseTypeSuffix(StringView& text) {
  if (!TakePrefix(text, u"(")) return std::nullopt;
  const auto type = TakeNumber(text, 16, 8);
  if (!type || !TakePrefix(text, u"):")) return std::nullopt;
  return type;
}

// The data part of a value line, after "=". Byte lists have been joined over their lines.
std::optional<RegValue> ParseData(StringView text) {
  RegValue value;
  if (TakePrefix(text, u"str")) {
    const auto type = ParseTypeSuffix(text);
    auto data = type ? ParseQuoted(text) : std::nullopt;
    if (!data) return std::nullopt;
    value.type = *type;
    value.data = std::move(*data);
  } else if (TakePrefix(text, u"dword:")) {
    const auto number = TakeNumber(text, 16, 8);
    if (!number || !TrimBlanksRight(text).empty()) return std::nullopt;
    value.type = REG_DWORD_TYPE;
    for (int shift = 0; shift < 32; shift += 8) {
      value.data.push_back(static_cast<uint8_t>(*number >> shift));
    }
  } else if (TakePrefix(text, u"hex")) {
    std::optional<uint32_t> type = REG_BINARY_TYPE;
    if (!TakePrefix(text, u":")) type = ParseTypeSuffix(text);
    auto data = type ? ParseHexBytes(text) : std::nullopt;
    if (!data) return std::nullopt;
    value.type = *type;
    value.data = std::move(*data);
  } else {
    auto data = ParseQuoted(text);
    if (!data) return std::nullopt;
    value.type = REG_SZ_TYPE;
    value.data = std::move(*data);
  }
  return value;
}

// A line that starts something of its own, so never continues a byte list.
bool StartsEntry(StringView line) {
  line = TrimLeft(line);
  return !line.empty() && StringView(u"[\"@#;").find(line.front()) != StringView::npos;
}

// The lines that end in a line end. Wine ends every line it writes, so text after the last line
// end is a line cut off, which could read as a shorter number or byte list: it is left out.
std::vector<StringView> SplitLines(StringView text) {
  std::vector<StringView> lines;
  for (size_t end = text.find(u'\n'); end != StringView::npos; end = text.find(u'\n')) {
    StringView line = text.substr(0, end);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The same for the file's bytes, one line at a time: the line at `pos` without its line end
// (and a carriage return before it), advancing `pos` past it; false at the end of the lines.
bool NextLine(std::string_view text, size_t& pos, std::string_view& line) {
  const size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) return false;
  line = text.substr(pos, end - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos = end + 1;
  return true;
}

std::string_view TrimLeftBytes(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// Sets a value, replacing one of the same name.
void SetValue(std::vector<RegValue>& values, RegValue value) {
  for (RegValue& existing : values) {
    if (SameName(existing.name, value.name)) {
      existing = std::move(value);
      return;
    }
  }
  values.push_back(std::move(value));
}

const RegValue* FindIn(const std::vector<RegValue>& values, StringView name) {
  for (const RegValue& value : values) {
    if (SameName(value.name, name)) return &value;
  }
  return nullptr;
}

// Where a link key with these values leads: the path below \Registry\Machine that its
// "SymbolicLinkValue" names; none for a target elsewhere, or no target.
std::optional<String> LinkTarget(const std::vector<RegValue>& values) {
  const RegValue* target = FindIn(values, u"SymbolicLinkValue");
  if (!target || target->type != kRegLinkType) return std::nullopt;
  String path;
  for (size_t i = 0; i + 1 < target->data.size(); i += 2) {
    path.push_back(static_cast<char16_t>(target->data[i] | (target->data[i + 1] << 8)));
  }
  if (path.size() < kMachineRoot.size() ||
      !SameName(StringView(path).substr(0, kMachineRoot.size()), kMachineRoot)) {
    return std::nullopt;
  }
  path.erase(0, kMachineRoot.size());
  if (!path.empty() && path.front() != u'\\') return std::nullopt;
  return path;
}

// Sets `key` to the key of the child index: the folded name, a backslash (never part of a name)
// and the parent. A key kept from one lookup to the next has the room already.
void SetChildKey(String& key, SystemReg::Node parent, StringView name) {
  key.clear();
  key.reserve(name.size() + 5);
  for (char16_t c : name) key.push_back(UpcaseForNames(c));
  key.push_back(u'\\');
  for (int shift = 0; shift < 64; shift += 16)
    key.push_back(static_cast<char16_t>(parent >> shift));
}

// Where the path of a header line (after its "[") ends, at its unescaped "]"; whether it is
// plain: ASCII, with no escape but the doubled backslash between names, so that its names are
// its bytes.
struct HeaderPath {
  size_t end = std::string_view::npos;
  bool plain = true;
};

HeaderPath ScanHeaderPath(std::string_view text) {
  HeaderPath path;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ']') {
      path.end = i;
      return path;
    }
    if (c >= 0x80) path.plain = false;
    if (c == '\\') {
      if (i + 1 < text.size() && text[i + 1] == '\\') {
        ++i;
      } else {
        path.plain = false;
        ++i;  // the escaped character is no terminator
      }
    }
  }
  return path;
}

}  // namespace

SystemReg::SystemReg() : keys_(1) {}

SystemReg SystemReg::Parse(std::string_view fileText) {
  auto copy = std::make_shared<const std::string>(fileText);
  const std::string_view view = *copy;
  return Index(view, std::move(copy));
}

SystemReg SystemReg::Index(std::string_view text, std::shared_ptr<const void> owner) {
  SystemReg reg;
  reg.textOwner_ = std::move(owner);
  reg.text_ = text;
  // About one key in 200 bytes of a real prefix's file.
  reg.headers_.reserve(text.size() / 160 + 1);
  size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::string_view line;
  if (!NextLine(text, pos, line) || !line.starts_with(StringToUtf8(String(kHeader)))) return reg;

  // The header whose section is being read; none before the first and after a bad one.
  size_t current = kNone;
  bool seenKey = false;
  for (size_t lineStart = pos; NextLine(text, pos, line); lineStart = pos) {
    line = TrimLeftBytes(line);
    if (line.empty()) continue;
    if (line.front() == '#' && !seenKey) {
      StringView rest;
      const String utf16 = Utf8ToString(line);
      rest = utf16;
      if (TakePrefix(rest, u"#arch=")) reg.win64_ = TrimBlanksRight(rest) == u"win64";
      continue;
    }
    if (line.front() != '[') continue;
    if (current != kNone) reg.headers_[current].section.end = lineStart;
    current = kNone;
    seenKey = true;
    const std::string_view bytes = line.substr(1);
    const HeaderPath scanned = ScanHeaderPath(bytes);
    if (scanned.end == std::string_view::npos) continue;
    Header header;
    if (scanned.plain) {
      header.pathBegin = static_cast<size_t>(bytes.data() - text.data());
      header.pathEnd = header.pathBegin + scanned.end;
    } else {
      const String decodedHeader = Utf8ToString(bytes);
      StringView rest = decodedHeader;
      auto path = TakeEscaped(rest, u']');
      if (!path) continue;
      header.decoded = reg.decoded_.size();
      header.pathEnd = path->size();
      reg.decoded_.push_back(std::move(*path));
    }
    // A header without a name is no key; its section is dropped with it.
    if (!reg.NextComponent(header, header.pathBegin)) continue;
    header.section = {pos, pos};
    current = reg.headers_.size();
    reg.headers_.push_back(header);
  }
  // The last section runs to the last line end; a line cut off after it is not read.
  if (current != kNone) reg.headers_[current].section.end = text.rfind('\n') + 1;
  Key& root = reg.keys_[kRoot];
  root.pending.reserve(reg.headers_.size());
  for (size_t i = 0; i < reg.headers_.size(); ++i) {
    root.pending.push_back({i, reg.headers_[i].pathBegin});
  }
  return reg;
}

std::optional<SystemReg::Component> SystemReg::NextComponent(const Header& header,
                                                             size_t at) const {
  // Names are apart by one backslash in decoded text and by two in the file's bytes; empty
  // names are skipped either way.
  const auto find = [&](auto path, auto separator) -> std::optional<Component> {
    while (at < header.pathEnd && path[at] == separator) ++at;
    if (at >= header.pathEnd) return std::nullopt;
    size_t end = at;
    while (end < header.pathEnd && path[end] != separator) ++end;
    return Component{at, end};
  };
  if (header.decoded == kNone) return find(text_, '\\');
  return find(StringView(decoded_[header.decoded]), u'\\');
}

String SystemReg::ComponentName(const Header& header, Component component) const {
  if (header.decoded != kNone) {
    return String(StringView(decoded_[header.decoded])
                      .substr(component.begin, component.end - component.begin));
  }
  // Plain ASCII: each byte is its unit.
  String name;
  name.reserve(component.end - component.begin);
  for (size_t i = component.begin; i < component.end; ++i) {
    name.push_back(static_cast<char16_t>(static_cast<unsigned char>(text_[i])));
  }
  return name;
}

void SystemReg::Expand(Node node) const {
  std::vector<Pending> pending;
  pending.swap(keys_[node].pending);
  // Wine writes the keys in tree order, so a header mostly names the same subkey as the one
  // before it: the same bytes are taken over without a lookup.
  Node child = kNone;
  std::string_view previous;
  for (const Pending& p : pending) {
    const Header& header = headers_[p.header];
    const auto component = NextComponent(header, p.at);
    if (!component) continue;
    const std::string_view bytes =
        header.decoded == kNone ? text_.substr(component->begin, component->end - component->begin)
                                : std::string_view();
    if (bytes.empty() || child == kNone || bytes != previous) {
      child = ChildOrNew(node, ComponentName(header, *component));
    }
    previous = bytes;
    if (NextComponent(header, component->end)) {
      keys_[child].pending.push_back({p.header, component->end});
    } else {
      AddSection(child, header.section);
    }
  }
}

void SystemReg::AddSection(Node node, Section section) const {
  Key& key = keys_[node];
  if (key.section.end == 0) {
    key.section = section;
  } else {
    key.moreSections.push_back(section);
  }
}

SystemReg::Node SystemReg::Child(Node parent, StringView name) const {
  std::lock_guard<std::mutex> lock(*readLock_);
  if (!keys_[parent].pending.empty()) Expand(parent);
  SetChildKey(lookupKey_, parent, name);
  const auto found = children_.find(lookupKey_);
  return found == children_.end() ? kNone : found->second;
}

SystemReg::Node SystemReg::ChildOrNew(Node parent, String name) const {
  SetChildKey(lookupKey_, parent, name);
  const auto [entry, added] = children_.try_emplace(lookupKey_, keys_.size());
  if (!added) return entry->second;
  const Node child = entry->second;
  keys_.emplace_back();
  keys_.back().name = std::move(name);
  Key& up = keys_[parent];
  if (up.lastChild == kNone) {
    up.firstChild = child;
  } else {
    keys_[up.lastChild].nextSibling = child;
  }
  up.lastChild = child;
  return child;
}

const SystemReg::Key& SystemReg::Values(Node node) const {
  std::lock_guard<std::mutex> lock(*readLock_);
  Key& key = keys_[node];
  if (!key.read) {
    ReadSection(key, key.section);
    for (const Section& section : key.moreSections) ReadSection(key, section);
    if (key.link) key.linkTarget = LinkTarget(key.values);
    key.read = true;
  }
  return key;
}

// The "#link" flag and the values of one section; a line that does not parse is skipped.
void SystemReg::ReadSection(Key& key, Section section) const {
  const String text = Utf8ToString(text_.substr(section.begin, section.end - section.begin));
  const std::vector<StringView> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    StringView line = TrimLeft(lines[i]);
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'#') {
      if (TrimBlanksRight(line) == u"#link") key.link = true;
      continue;
    }

    // A value: @ or a quoted name, "=", then the data.
    std::optional<String> name;
    if (TakePrefix(line, u"@")) {
      name.emplace();
    } else if (TakePrefix(line, u"\"")) {
      name = TakeEscaped(line, u'"');
    }
    line = TrimLeft(line);
    if (!name || !TakePrefix(line, u"=")) continue;
    String data(TrimLeft(line));
    // A byte list ending in a backslash goes on in the next line; one that the section (the file)
    // cuts off is not a value.
    bool cutOff = false;
    if (data.starts_with(u"hex")) {
      while (TrimBlanksRight(data).ends_with(u'\\')) {
        data.resize(TrimBlanksRight(data).size() - 1);
        if (i + 1 >= lines.size() || StartsEntry(lines[i + 1])) {
          cutOff = true;
          break;
        }
        data += TrimLeft(lines[++i]);
      }
    }
    auto value = cutOff ? std::nullopt : ParseData(data);
    if (!value) continue;
    value->name = std::move(*name);
    SetValue(key.values, std::move(*value));
  }
}

SystemReg::Node SystemReg::Find(StringView path) const {
  int budget = kMaxLinksPerLookup;
  return Walk(path, nullptr, budget);
}

SystemReg::Node SystemReg::Walk(StringView path, const LinkChain* following, int& budget) const {
  Node node = kRoot;
  for (StringView part = TakeComponent(path); !part.empty(); part = TakeComponent(path)) {
    node = Child(node, part);
    if (node != kNone) node = FollowLink(node, following, budget);
    if (node == kNone) return kNone;
  }
  return node;
}

bool SystemReg::LinkChain::Holds(const LinkChain* chain, Node key) {
  for (; chain != nullptr; chain = chain->outer) {
    if (chain->key == key) return true;
  }
  return false;
}

// A link key stands for the key its target names; a link elsewhere or without a target leads
// nowhere, and so does one past the bounds, which keeps links that fan out from costing more
// than a few lookups. A link met again while its own target is being resolved would only repeat
// that resolution until a bound ends it, so it leads nowhere at once.
SystemReg::Node SystemReg::FollowLink(Node node, const LinkChain* following, int& budget) const {
  const Key& key = Values(node);
  if (!key.link) return node;
  const int depth = following == nullptr ? 0 : following->depth;
  if (depth >= kMaxLinkDepth || budget <= 0 || !key.linkTarget ||
      LinkChain::Holds(following, node)) {
    return kNone;
  }
  --budget;
  const LinkChain chain{node, depth + 1, following};
  return Walk(*key.linkTarget, &chain, budget);
}

std::vector<String> SystemReg::SubKeyNames(Node key) const {
  std::lock_guard<std::mutex> lock(*readLock_);
  if (!keys_[key].pending.empty()) Expand(key);
  std::vector<String> names;
  for (Node child = keys_[key].firstChild; child != kNone; child = keys_[child].nextSibling) {
    names.push_back(keys_[child].name);
  }
  // Wine keeps the subkeys of a key in this order, whatever order a hand or a tool wrote the file.
  std::sort(names.begin(), names.end(),
            [](const String& a, const String& b) { return CompareNames(a, b) < 0; });
  return names;
}

const RegValue* SystemReg::FindValue(Node key, StringView name) const {
  return FindIn(Values(key).values, name);
}

String Wow6432Path(StringView path) {
  std::vector<StringView> parts = Components(path);
  if (!parts.empty() && SameName(parts[0], u"Software") &&
      (parts.size() == 1 || !SameName(parts[1], u"Wow6432Node"))) {
    parts.insert(parts.begin() + 1, u"Wow6432Node");
  }
  String joined;
  for (StringView part : parts) {
    if (!joined.empty()) joined.push_back(u'\\');
    joined.append(part);
  }
  return joined;
}

}  // namespace platform::posix
