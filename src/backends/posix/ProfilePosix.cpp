// Profile files of the Wine prefix, read and written by our own code with the semantics of the
// Windows profile functions. Beyond those, a write keeps every other line's bytes, the file's
// encoding and line ends, and what the file is (see ProfileFiles); reads of an unchanged file
// reuse its parsed form.
#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/Profile.h"
#include "portable/ErrnoCodes.h"
#include "portable/ProfileDocument.h"
#include "portable/WindowsPath.h"
#include "unixio/ProfileFiles.h"
#include "unixio/UnixFile.h"
#include "wineprefix/PrefixPaths.h"
#include "wineprefix/WinePrefix.h"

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

// The file as the profile functions open it: they normalize its full name (GetFullPathNameW)
// first, and opening normalizes that once more.
String FullName(StringView file) {
  return posix::NormalizedPath(InFolder(file));
}

std::optional<fs::path> ResolveFile(StringView file) {
  return posix::ToUnixPath(FullName(file));
}

// The file through its device's entry in the prefix (dosdevices/x:/..., dosdevices/unc/...) with
// every name as written: the kernel follows the links, and where every name exists as written
// this is the file that resolving the path name by name would find. A run reads and writes
// thousands of files, each of which that resolution would look up name by name.
std::optional<fs::path> ThroughDriveLink(StringView file) {
  return posix::ToUnixPath(FullName(file), posix::NameMatch::AsGiven);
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
  TNameList SectionNames(StringView file) override {
    const auto doc = Read(file);
    return doc ? doc->SectionNames() : TNameList();
  }

  String ReadString(StringView file, StringView section, StringView key,
                    StringView defaultValue) override {
    const auto doc = Read(file);
    return doc ? doc->ReadString(section, key, defaultValue)
               : ProfileDocument::DefaultString(defaultValue);
  }

  TProfileWrite WriteString(StringView file, StringView section, StringView key,
                            StringView value) override {
    try {
      // Written through the drive's link when the file is there under that name and no link.
      errno = 0;
      auto path = ThroughDriveLink(file);
      const auto type = path ? posix::LinkType(*path) : std::nullopt;
      if (!type || S_ISLNK(*type)) {
        path = ResolveFile(file);
        if (path) path = FollowLinks(*path);
      }
      // A name that leads nowhere is a folder on its way that is missing, or one root may not
      // trust.
      if (!path)
        return TProfileWrite::Failed(
            posix::SettingsWriteErrorCode(errno == EACCES ? EACCES : ENOENT));
      const posix::WriteResult result = files_.Write(*path, section, key, value, file);
      return result.Done() ? TProfileWrite::Succeeded()
                           : TProfileWrite::Failed(posix::SettingsWriteErrorCode(result.error));
    } catch (const std::system_error& error) {
      // A path the file system refuses is a write that cannot be done; running out of memory
      // is not, and goes on up.
      return TProfileWrite::Failed(posix::SettingsWriteErrorCode(error.code().value()));
    }
  }

  // Nothing is cached that a flush could write. A waiting replacement does not take its file's
  // place before its batch's data is durable, which Commit (or the batch filling up) sees to;
  // hurrying it here would cost a sync per file. Answered as the Windows profile functions
  // answer a flush: FALSE, always.
  bool Flush(StringView) override { return false; }

  bool Commit(std::vector<TWriteFailure>& failures) override {
    const std::vector<posix::FailedWrite> failed = files_.Commit();
    if (failed.empty()) return true;
    failures.clear();
    for (const posix::FailedWrite& file : failed) {
      failures.push_back({file.name, posix::SettingsWriteErrorCode(file.result.error)});
    }
    return false;
  }

 private:
  // The parsed file; none when it does not exist. A file that exists but cannot be read (no
  // permission, an I/O error, a folder, too large) raises EInOutError naming it: reading it as
  // empty would report a run that did nothing as done.
  std::shared_ptr<const ProfileDocument> Read(StringView file) {
    ProfileFiles::Loaded loaded;
    if (const auto through = LastThroughDriveLink(file)) loaded = files_.Read(*through);
    if (loaded.found == ProfileFiles::Found::Missing) {
      const auto path = ResolveFile(file);
      // A file root may not trust is one it cannot read, never one that is not there.
      if (!path && errno == EACCES) posix::RaiseReadError(file, EACCES);
      if (!path) return nullptr;
      loaded = files_.Read(*path);
    }
    if (loaded.found == ProfileFiles::Found::Unreadable) posix::RaiseReadError(file, loaded.error);
    return std::move(loaded.doc);
  }

  // ThroughDriveLink of the file read last: a run reads one file key by key, and the name's way
  // to a path is the same while the prefix is (what the path leads to is looked at anew).
  std::optional<fs::path> LastThroughDriveLink(StringView file) {
    const std::lock_guard<std::mutex> lock(lastLock_);
    fs::path prefix = posix::WinePrefixDir();
    if (file != lastFile_ || prefix != lastPrefix_) {
      lastPath_ = ThroughDriveLink(file);
      lastFile_ = String(file);
      lastPrefix_ = std::move(prefix);
    }
    return lastPath_;
  }

  ProfileFiles files_{ICodePage::Native()};
  std::mutex lastLock_;
  String lastFile_;
  fs::path lastPrefix_;
  std::optional<fs::path> lastPath_;
};

}  // namespace

IProfile& IProfile::Native() {
  static PosixProfile instance;
  return instance;
}

}  // namespace platform
