// Profile files of the Wine prefix, read and written by our own code with the semantics of the
// Windows profile functions. Beyond those, a write keeps every other line's bytes, the file's
// encoding and line ends, and what the file is (see ProfileFiles); reads of an unchanged file
// reuse its parsed form.
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/Profile.h"
#include "posix/ProfileDocument.h"
#include "posix/ProfileFiles.h"
#include "posix/UnixFile.h"
#include "posix/WinePrefix.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using posix::ProfileDocument;
using posix::ProfileFiles;

// A name without a folder lives in the Windows folder, as the profile functions place it.
String InFolder(StringView file) {
  if (file.find_first_of(u"\\/:") == StringView::npos) return u"C:\\windows\\" + String(file);
  return String(file);
}

std::optional<fs::path> ResolveFile(StringView file) {
  return posix::ToUnixPath(InFolder(file));
}

// The file through its drive's link in the prefix (dosdevices/x:/...) when the path is a plain
// one, a drive and then names: the kernel follows the link, and where every name exists as
// written this is the file that resolving the path name by name would find. A run reads and
// writes thousands of files, each of which that resolution would look up name by name.
std::optional<fs::path> ThroughDriveLink(StringView file) {
  const String path = InFolder(file);
  if (path.size() < 4 || path[1] != u':' || (path[2] != u'\\' && path[2] != u'/')) {
    return std::nullopt;
  }
  const char16_t letter = path[0] | 0x20;
  if (letter < u'a' || letter > u'z') return std::nullopt;
  fs::path through = posix::WinePrefixDir() / "dosdevices" / (std::string(1, char(letter)) + ":");
  size_t begin = 3;
  while (begin <= path.size()) {
    size_t end = path.find_first_of(u"\\/", begin);
    if (end == String::npos) end = path.size();
    const StringView name = StringView(path).substr(begin, end - begin);
    if (name.empty() || name == u"." || name == u".." || name.find(u'\0') != StringView::npos) {
      return std::nullopt;
    }
    through /= StringToUtf8(name);
    begin = end + 1;
  }
  return through;
}

// The file a link stands for, followed through every link; the path itself when it is none.
fs::path FollowLinks(fs::path path) {
  for (int hops = 0; hops < 40 && posix::IsLink(path); ++hops) {
    const auto target = posix::ReadLink(path);
    if (!target) break;
    path = target->is_absolute() ? *target : path.parent_path() / *target;
  }
  return path;
}

class PosixProfile final : public IProfile {
 public:
  std::vector<String> SectionNames(StringView file) override {
    const auto doc = Read(file);
    return doc ? doc->SectionNames() : std::vector<String>();
  }

  String ReadString(StringView file, StringView section, StringView key,
                    StringView defaultValue) override {
    const auto doc = Read(file);
    return doc ? doc->ReadString(section, key, defaultValue)
               : ProfileDocument::DefaultString(defaultValue);
  }

  bool WriteString(StringView file, StringView section, StringView key, StringView value) override {
    try {
      // Written through the drive's link when the file is there under that name and no link.
      auto path = ThroughDriveLink(file);
      const auto type = path ? posix::LinkType(*path) : std::nullopt;
      if (!type || S_ISLNK(*type)) {
        path = ResolveFile(file);
        if (path) path = FollowLinks(*path);
      }
      return path && files_.Write(*path, section, key, value, file);
    } catch (const std::system_error&) {
      // A path the file system refuses is a write that cannot be done; running out of memory
      // is not, and goes on up.
      return false;
    }
  }

  // Nothing is cached that a flush could write. A waiting replacement does not take its file's
  // place before its batch's data is durable, which Commit (or the batch filling up) sees to;
  // hurrying it here would cost a sync per file.
  bool Flush(StringView) override { return true; }

  bool Commit(String& failedFile) override { return files_.Commit(failedFile); }

 private:
  // The parsed file; none when it does not exist. A file that exists but cannot be read (no
  // permission, an I/O error, a folder, too large) raises EInOutError naming it: reading it as
  // empty would report a run that did nothing as done.
  std::shared_ptr<const ProfileDocument> Read(StringView file) {
    ProfileFiles::Loaded loaded;
    if (const auto through = ThroughDriveLink(file)) loaded = files_.Read(*through);
    if (loaded.found == ProfileFiles::Found::Missing) {
      const auto path = ResolveFile(file);
      if (!path) return nullptr;
      loaded = files_.Read(*path);
    }
    if (loaded.found == ProfileFiles::Found::Unreadable) posix::RaiseReadError(file, loaded.error);
    return std::move(loaded.doc);
  }

  ProfileFiles files_;
};

}  // namespace

IProfile& IProfile::Native() {
  static PosixProfile instance;
  return instance;
}

}  // namespace platform
