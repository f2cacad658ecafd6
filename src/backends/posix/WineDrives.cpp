/*
 * Maps drive letters to Unix folders and back through the links in the prefix's dosdevices folder.
 * The reverse search resolves A to Z in turn and compares each root with the path. Nothing is kept
 * between calls, so each one sees the links as they are then.
 */
#include "posix/WineDrives.h"

#include <string>

#include "posix/WinePrefix.h"

namespace platform::posix {
namespace {

namespace fs = std::filesystem;

bool IsAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

char16_t UpperAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

// How many elements `root` has when all of them lead `path`. Both are real paths, so neither
// ends with a separator.
std::optional<size_t> LeadingElements(const fs::path& root, const fs::path& path) {
  size_t count = 0;
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p, ++count) {
    // Whole names are compared, so /home/al does not lead /home/alice; a root longer than the path
    // fails too.
    if (p == path.end() || *p != *r) return std::nullopt;
  }
  return count;
}

}  // namespace

std::optional<fs::path> DriveRoot(char16_t letter) {
  if (!IsAsciiLetter(letter)) return std::nullopt;
  const fs::path devices = WinePrefixDir() / "dosdevices";
  const char upper = static_cast<char>(UpperAscii(letter));
  const char lower = static_cast<char>(upper - 'A' + 'a');
  // Wine names the links in lower case; a hand-made prefix may not.
  for (const char name : {lower, upper}) {
    std::error_code ec;
    const fs::path root = fs::canonical(devices / (std::string(1, name) + ":"), ec);
    // A dangling link sets ec in canonical, and the other case is tried next.
    if (!ec && fs::is_directory(root, ec)) return root;
  }
  return std::nullopt;
}

std::optional<fs::path> DriveLink(char16_t letter) {
  if (!IsAsciiLetter(letter)) return std::nullopt;
  const fs::path devices = WinePrefixDir() / "dosdevices";
  const char upper = static_cast<char>(UpperAscii(letter));
  const char lower = static_cast<char>(upper - 'A' + 'a');
  for (const char name : {lower, upper}) {
    const fs::path link = devices / (std::string(1, name) + ":");
    std::error_code ec;
    // The link is not followed, so a dangling one still counts.
    if (fs::symlink_status(link, ec).type() != fs::file_type::not_found && !ec) return link;
  }
  return std::nullopt;
}

std::optional<DriveLocation> DriveHolding(const fs::path& unixPath) {
  std::optional<DriveLocation> best;
  size_t bestLength = 0;
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    const auto root = DriveRoot(letter);
    if (!root) continue;
    const auto length = LeadingElements(*root, unixPath);
    // Strictly longer wins, so of equal roots the earlier letter stays. For /p/drive_c/x, C: at
    // /p/drive_c matches 3 elements and Z: at / only 1.
    if (length && (!best || *length > bestLength)) {
      best = DriveLocation{letter, *root};
      bestLength = *length;
    }
  }
  return best;
}

}  // namespace platform::posix
