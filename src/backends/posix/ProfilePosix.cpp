// Profile files of the Wine prefix, read and written by our own code with the semantics of the
// Windows profile functions. Beyond those, a write keeps every other line's bytes, the file's
// encoding and line ends, and replaces the file atomically; reads of an unchanged file reuse
// its parsed form.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include "platform/Profile.h"
#include "posix/ProfileDocument.h"
#include "posix/WinePrefix.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using posix::ProfileDocument;

// Larger files are not profile files; they are left alone rather than read into memory.
constexpr off_t kMaxFileBytes = 64 << 20;
// Parsed files kept at most; the cache starts over beyond that.
constexpr size_t kMaxCachedFiles = 64;

// A name without a folder lives in the Windows folder, as the profile functions place it.
std::optional<fs::path> ResolveFile(StringView file) {
  if (file.find_first_of(u"\\/:") == StringView::npos) {
    return posix::ToUnixPath(u"C:\\windows\\" + String(file));
  }
  return posix::ToUnixPath(file);
}

// The file a link stands for, followed through every link; the path itself when it is none.
fs::path FollowLinks(fs::path path) {
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++hops) {
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting what close reports (a delayed write error shows here).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Identity and version of a file's contents as the cache compares them.
struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  static Stamp Of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }
  bool operator==(const Stamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

enum class LoadResult { Loaded, Missing, Unreadable };

class ProfileFiles {
 public:
  // The parsed file; Missing when there is no such file, Unreadable when it exists but cannot
  // be read as a profile file (no permission, a folder, too large).
  LoadResult Load(const fs::path& path, std::shared_ptr<const ProfileDocument>& doc) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
      return errno == ENOENT || errno == ENOTDIR ? LoadResult::Missing : LoadResult::Unreadable;
    {
      std::lock_guard lock(mutex_);
      auto it = cache_.find(path.native());
      if (it != cache_.end() && it->second.stamp == Stamp::Of(st)) {
        doc = it->second.doc;
        return LoadResult::Loaded;
      }
    }
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno == ENOENT ? LoadResult::Missing : LoadResult::Unreadable;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
      return LoadResult::Unreadable;
    }
    std::string bytes;
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return LoadResult::Unreadable;
      if (n == 0) break;
      bytes.append(chunk, static_cast<size_t>(n));
      if (bytes.size() > static_cast<size_t>(kMaxFileBytes)) return LoadResult::Unreadable;
    }
    doc = std::make_shared<const ProfileDocument>(ProfileDocument::Parse(bytes));
    Remember(path, Stamp::Of(st), doc);
    return LoadResult::Loaded;
  }

  // Writes the document over the file: a new file beside it, written, flushed to disk and
  // renamed over it, so that the file is at every moment the old one or the new one.
  bool Replace(const fs::path& path, std::shared_ptr<const ProfileDocument> doc) {
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    fs::path temp;
    int raw = -1;
    for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
      // Within the longest file name whatever the name of the file.
      const std::string name = path.filename().string().substr(0, 200);
      temp = folder / ("." + name + "." + RandomSuffix() + ".tmp");
      // A new file gets the usual mode under the umask; an existing one keeps its own.
      raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
      if (raw < 0 && errno != EEXIST) return false;
    }
    if (raw < 0) return false;
    FileDescriptor fd(raw);
    bool ok = true;
    if (exists) {
      ok = ::fchmod(fd.get(), old.st_mode & 07777) == 0;
      // Keeps the owner where we may; otherwise the file becomes ours, as any rewrite would.
      if (ok && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        [[maybe_unused]] const int ignored = ::fchown(fd.get(), old.st_uid, old.st_gid);
      }
    }
    ok = ok && WriteAll(fd.get(), doc->Bytes()) && ::fsync(fd.get()) == 0;
    ok = fd.Close() && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
      ::unlink(temp.c_str());
      return false;
    }
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    struct stat now {};
    if (::stat(path.c_str(), &now) == 0) Remember(path, Stamp::Of(now), std::move(doc));
    return true;
  }

 private:
  struct Cached {
    Stamp stamp;
    std::shared_ptr<const ProfileDocument> doc;
  };

  void Remember(const fs::path& path, const Stamp& stamp,
                std::shared_ptr<const ProfileDocument> doc) {
    std::lock_guard lock(mutex_);
    if (cache_.size() >= kMaxCachedFiles && !cache_.contains(path.native())) cache_.clear();
    cache_[path.native()] = {stamp, std::move(doc)};
  }

  std::string RandomSuffix() {
    std::lock_guard lock(mutex_);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string suffix;
    for (int i = 0; i < 12; ++i) suffix += kDigits[random_() % 16];
    return suffix;
  }

  std::mutex mutex_;
  std::map<std::string, Cached> cache_;
  std::mt19937_64 random_{std::random_device{}()};
};

class PosixProfile final : public IProfile {
 public:
  std::vector<String> SectionNames(StringView file) override {
    try {
      const auto doc = Read(file);
      return doc ? doc->SectionNames() : std::vector<String>();
    } catch (...) {
      return {};
    }
  }

  String ReadString(StringView file, StringView section, StringView key,
                    StringView defaultValue) override {
    try {
      const auto doc = Read(file);
      return (doc ? *doc : ProfileDocument()).ReadString(section, key, defaultValue);
    } catch (...) {
      return ProfileDocument().ReadString(section, key, defaultValue);
    }
  }

  bool WriteString(StringView file, StringView section, StringView key, StringView value) override {
    try {
      const auto path = ResolveFile(file);
      if (!path) return false;
      const fs::path target = FollowLinks(*path);
      std::shared_ptr<const ProfileDocument> current;
      const LoadResult loaded = files_.Load(target, current);
      if (loaded == LoadResult::Unreadable) return false;
      auto changed = std::make_shared<ProfileDocument>(current ? *current : ProfileDocument());
      if (!changed->SetValue(section, key, value)) return false;
      const std::string before = current ? current->Bytes() : std::string();
      if (current && changed->Bytes() == before) return true;
      if (current && !Writable(target)) return false;
      return files_.Replace(target, std::move(changed));
    } catch (...) {
      return false;
    }
  }

  // Every write reaches the disk before it returns; nothing is left to flush.
  bool Flush(StringView) override { return true; }

 private:
  std::shared_ptr<const ProfileDocument> Read(StringView file) {
    const auto path = ResolveFile(file);
    std::shared_ptr<const ProfileDocument> doc;
    if (path) files_.Load(*path, doc);
    return doc;
  }

  // A file without any write permission bit is read-only, as Wine shows the read-only
  // attribute, also to a user who may write anyway.
  static bool Writable(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
  }

  ProfileFiles files_;
};

}  // namespace

IProfile& IProfile::Native() {
  static PosixProfile instance;
  return instance;
}

}  // namespace platform
