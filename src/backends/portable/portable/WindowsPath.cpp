#include "portable/WindowsPath.h"

#include <utility>

namespace platform::posix {
namespace {

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

// The names of `text` between separators, empty ones included.
std::vector<String> SplitAt(StringView text, bool (*separator)(char16_t)) {
  std::vector<String> names;
  size_t begin = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || separator(text[i])) {
      names.emplace_back(text.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  return names;
}

// The names of `rest` normalized below a start: "." and empty names dropped, ".." taking the
// name before it off (or, where `climbs`, counted as a step above the start when there is none),
// one trailing dot off a name inside the path, every trailing dot and blank off the last one.
void Normalize(StringView rest, bool climbs, WindowsPath& path) {
  const std::vector<String> parts = SplitAt(rest, IsSeparator);
  const size_t firstName = path.names.size();
  path.endsWithSeparator = !rest.empty() && IsSeparator(rest.back());
  for (size_t i = 0; i < parts.size(); ++i) {
    String name = parts[i];
    const bool last = i + 1 == parts.size();
    if (name.empty()) continue;
    if (name == u"." || name == u"..") {
      if (name == u"..") {
        if (path.names.size() > firstName) {
          path.names.pop_back();
        } else if (climbs) {
          ++path.up;
        }
      }
      if (last) path.endsWithSeparator = true;
      continue;
    }
    if (last) {
      while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
      if (name.empty()) {
        path.endsWithSeparator = true;
        continue;
      }
    } else if (name.back() == u'.') {
      name.pop_back();
    }
    path.names.push_back(std::move(name));
  }
}

// \\server\share\rest: server and share as given; the rest normalized below the share, or as
// given when it begins with another separator.
void ParseUnc(StringView afterSlashes, WindowsPath& path) {
  path.kind = WindowsPath::Kind::Unc;
  StringView text = afterSlashes;
  for (int part = 0; part < 2; ++part) {
    size_t end = 0;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    path.names.emplace_back(text.substr(0, end));
    if (end == text.size()) {
      // "\\server\" ends with the separator, not with an empty share.
      if (path.names.back().empty() && path.names.size() > 1) {
        path.names.pop_back();
        path.endsWithSeparator = true;
      }
      return;
    }
    text = text.substr(end + 1);
  }
  if (text.empty()) {
    path.endsWithSeparator = true;
  } else if (IsSeparator(text.front())) {
    for (String& name : SplitAt(text, IsSeparator)) path.names.push_back(std::move(name));
  } else {
    Normalize(text, false, path);
  }
}

bool IsBackslash(char16_t c) {
  return c == u'\\';
}

String Repeat(StringView text, size_t count) {
  String out;
  for (size_t i = 0; i < count; ++i) out += text;
  return out;
}

}  // namespace

WindowsPath ParseWindowsPath(StringView text) {
  text = text.substr(0, text.find(u'\0'));
  WindowsPath path;
  if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
    // \\. and \\? followed by a separator or nothing open the NT namespace; any other name after
    // two separators is a server's.
    if (text.size() >= 3 && (text[2] == u'.' || text[2] == u'?') &&
        (text.size() == 3 || IsSeparator(text[3]))) {
      path.kind = WindowsPath::Kind::Device;
      path.question = text[2] == u'?' && text.size() > 3;
      Normalize(text.size() > 3 ? text.substr(4) : StringView(), false, path);
    } else {
      ParseUnc(text.substr(2), path);
    }
  } else if (text.size() >= 2 && text[1] == u':') {
    path.letter = text[0];
    if (text.size() >= 3 && IsSeparator(text[2])) {
      path.kind = WindowsPath::Kind::Drive;
      Normalize(text.substr(3), false, path);
    } else {
      path.kind = WindowsPath::Kind::DriveRelative;
      Normalize(text.substr(2), true, path);
    }
  } else if (!text.empty() && IsSeparator(text[0])) {
    path.kind = WindowsPath::Kind::Rooted;
    Normalize(text.substr(1), false, path);
  } else {
    path.kind = WindowsPath::Kind::Relative;
    Normalize(text, true, path);
  }
  return path;
}

String FormatWindowsPath(const WindowsPath& path) {
  using Kind = WindowsPath::Kind;
  String head;
  switch (path.kind) {
    case Kind::Device:
      head = path.question ? u"\\\\?\\" : u"\\\\.\\";
      break;
    case Kind::Unc:
      head = u"\\\\";
      break;
    case Kind::Drive:
      head = String{path.letter, u':', u'\\'};
      break;
    case Kind::DriveRelative:
      head = String{path.letter, u':'};
      break;
    case Kind::Rooted:
      head = u"\\";
      break;
    case Kind::Relative:
      break;
  }
  head += Repeat(u"..\\", path.up);
  String names;
  for (size_t i = 0; i < path.names.size(); ++i) {
    if (i > 0) names += u'\\';
    names += path.names[i];
  }
  if (!names.empty() && path.endsWithSeparator) names += u'\\';
  String full = head + names;
  // The current directory itself, which an empty text would not name.
  return full.empty() ? String(u".") : full;
}

String NormalizedPath(StringView path) {
  return FormatWindowsPath(ParseWindowsPath(path));
}

PathLookup LookupOf(StringView text) {
  text = text.substr(0, text.find(u'\0'));
  PathLookup lookup;
  using Start = PathLookup::Start;
  constexpr StringView kAsItStands = u"\\\\?\\";
  if (text.starts_with(kAsItStands)) {
    std::vector<String> names = SplitAt(text.substr(kAsItStands.size()), IsBackslash);
    lookup.start = Start::Device;
    lookup.device = std::move(names.front());
    lookup.belowDevice = names.size() > 1;
    lookup.names.assign(std::make_move_iterator(names.begin() + 1),
                        std::make_move_iterator(names.end()));
    return lookup;
  }
  WindowsPath path = ParseWindowsPath(text);
  using Kind = WindowsPath::Kind;
  lookup.up = path.up;
  switch (path.kind) {
    case Kind::Device:
      lookup.start = Start::Device;
      if (!path.names.empty()) {
        lookup.device = std::move(path.names.front());
        path.names.erase(path.names.begin());
        lookup.belowDevice = !path.names.empty() || path.endsWithSeparator;
      }
      break;
    case Kind::Unc:
      lookup.start = Start::Device;
      lookup.device = u"UNC";
      lookup.belowDevice = true;
      break;
    case Kind::Drive:
      lookup.start = Start::Device;
      lookup.device = String{path.letter, u':'};
      lookup.belowDevice = true;
      break;
    case Kind::DriveRelative:
      lookup.start = Start::DriveCurrentDirectory;
      lookup.letter = path.letter;
      break;
    case Kind::Rooted:
      lookup.start = Start::CurrentDriveRoot;
      break;
    case Kind::Relative:
      lookup.start = Start::CurrentDirectory;
      break;
  }
  lookup.names = std::move(path.names);
  // A separator at the end stands for an empty last name, as in the text looked up: after an
  // empty share it makes a second empty name, which finds nothing.
  if (path.endsWithSeparator && !lookup.names.empty()) lookup.names.emplace_back();
  return lookup;
}

}  // namespace platform::posix
