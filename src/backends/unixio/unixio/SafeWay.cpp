#include "unixio/SafeWay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cerrno>
#include <deque>

#include "unixio/SystemCalls.h"

namespace platform::posix {
namespace {

namespace fs = std::filesystem;

constexpr long kProcFileSystem = 0x9fa0;  // PROC_SUPER_MAGIC
constexpr int kMostLinks = 40;            // as the kernel follows them
constexpr int kLookFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

bool OthersMayWrite(const struct stat& st) {
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The names of a path in order; an absolute path's first name is "/".
void Prepend(std::deque<std::string>& names, const fs::path& path) {
  std::deque<std::string> front;
  for (const fs::path& name : path) front.push_back(name.string());
  names.insert(names.begin(), front.begin(), front.end());
}

std::string LinkText(int link) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = Sys().readlinkat(link, "", target.data(), target.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < target.size()) {
      target.resize(static_cast<size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// One walk: the folder it stands in, and the way so far for messages.
class Walker {
 public:
  explicit Walker(TrustedOwners trusted) : trusted_(trusted) {}

  WayCheck Walk(const fs::path& path, std::optional<WayAnchor> anchor, WayAnchors* learned) {
    std::deque<std::string> names;
    const std::string& text = path.native();
    // The text of the path's own names walked so far; what a link leads to is not in it.
    std::string givenWay;
    if (anchor && text.starts_with(anchor->text) &&
        (text.size() == anchor->text.size() || text[anchor->text.size()] == '/')) {
      givenWay = anchor->text;
      Prepend(names, fs::path(text.substr(anchor->text.size())).relative_path());
      if (!EnterAnchor(std::move(*anchor))) return Stop();
    } else {
      const auto current = path.is_absolute() ? std::optional<fs::path>("/") : CurrentFolder();
      if (!current) return Stop(errno);
      Prepend(names, path.is_absolute() ? path : *current / path);
      // A relative way's text is not the text of where it leads.
      if (!path.is_absolute()) learned = nullptr;
    }
    // The path's own names are the last `given` names; those a link stands for come before.
    size_t given = names.size();
    int links = 0;
    while (!names.empty()) {
      if (names.size() == given) {
        --given;
        givenWay = Join(givenWay, names.front());
      }
      const std::string name = std::move(names.front());
      names.pop_front();
      if (name == "/") {
        if (!Enter(FileDescriptor(Sys().open("/", O_PATH | O_DIRECTORY | O_CLOEXEC, 0)), "/")) {
          return Stop();
        }
        continue;
      }
      if (name.empty() || name == ".") continue;
      if (name == "..") {
        // The folder above was passed on the way here or lies above a checked anchor; checked
        // all the same.
        if (!Enter(FileDescriptor(Sys().openat(At(), "..", kLookFlags | O_DIRECTORY, 0)),
                   (fs::path(way_) / "..").string())) {
          return Stop();
        }
        continue;
      }
      const std::string place = (fs::path(way_) / name).string();
      FileDescriptor next(Sys().openat(At(), name.c_str(), kLookFlags, 0));
      if (!next.valid()) {
        if (errno != ENOENT) return Stop(errno);
        // Nothing bears the name: only those who may write the folder could make it.
        if (OthersMayWrite(atStat_)) return Unsafe(way_);
        WayCheck missing;
        missing.closedFolder = names.empty();
        return missing;
      }
      struct stat st {};
      if (Sys().fstat(next.get(), &st) != 0) return Stop(errno);
      // In a folder others may write, only a sticky bit keeps them from replacing an entry that
      // is not theirs.
      if (OthersMayWrite(atStat_) && (!(atStat_.st_mode & S_ISVTX) || !trusted_.Trust(st.st_uid))) {
        return Unsafe(place);
      }
      if (S_ISLNK(st.st_mode)) {
        struct statfs fsStat {};
        if (Sys().fstatfs(At(), &fsStat) != 0) return Stop(errno);
        if (fsStat.f_type == kProcFileSystem) return Unsafe(place);
        if (++links > kMostLinks) return Stop(ELOOP);
        const std::string target = LinkText(next.get());
        if (target.empty()) return Stop(errno == 0 ? ENOENT : errno);
        Prepend(names, target);
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        if (!trusted_.Trust(st.st_uid)) return Unsafe(place);
        StandIn(std::move(next), st);
        way_ = place;
        if (learned && names.size() == given && given >= 2) Learn(*learned, givenWay);
        continue;
      }
      if (!names.empty()) return Stop(ENOTDIR);
      WayCheck done;
      done.end = std::move(next);
      done.closedFolder = !OthersMayWrite(atStat_);
      return done;
    }
    WayCheck done;
    done.end = atAnchor_ ? FileDescriptor(Sys().dupCloexec(At())) : std::move(at_);
    return done;
  }

 private:
  static std::string Join(const std::string& way, const std::string& name) {
    if (way.empty()) return name;
    return way.back() == '/' ? way + name : way + '/' + name;
  }

  // Keeps the folder the walk stands in as the end of `text`.
  void Learn(WayAnchors& learned, const std::string& text) const {
    if (learned.Knows(text)) return;
    FileDescriptor folder(Sys().dupCloexec(At()));
    if (folder.valid()) {
      learned.Add(
          WayAnchor{text, std::make_shared<const FileDescriptor>(std::move(folder)), atStat_});
    }
  }

  int At() const { return atAnchor_ ? atAnchor_->get() : at_.get(); }

  void StandIn(FileDescriptor folder, const struct stat& st) {
    at_ = std::move(folder);
    atAnchor_.reset();
    atStat_ = st;
  }

  // Whether a folder of status `st` may be stood in; false with errno set (EACCES when
  // untrusted).
  bool MayEnter(const struct stat& st) const {
    if (!S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return false;
    }
    if (!trusted_.Trust(st.st_uid)) {
      errno = EACCES;
      return false;
    }
    return true;
  }

  // Stands in `folder`, which must be trusted; false with errno set (EACCES when untrusted).
  bool Enter(FileDescriptor folder, std::string way) {
    struct stat st {};
    if (!folder.valid() || Sys().fstat(folder.get(), &st) != 0) return false;
    way_ = std::move(way);
    if (!MayEnter(st)) return false;
    StandIn(std::move(folder), st);
    return true;
  }

  // Stands in an anchor's folder, as its status was when it was kept.
  bool EnterAnchor(WayAnchor anchor) {
    way_ = std::move(anchor.text);
    if (!anchor.folder || !anchor.folder->valid()) {
      errno = EBADF;
      return false;
    }
    if (!MayEnter(anchor.status)) return false;
    at_ = FileDescriptor();
    atAnchor_ = std::move(anchor.folder);
    atStat_ = anchor.status;
    return true;
  }

  WayCheck Stop(int error = errno) {
    if (error == EACCES) return Unsafe(way_);
    WayCheck stopped;
    stopped.error = error;
    return stopped;
  }

  static WayCheck Unsafe(std::string place) {
    WayCheck unsafe;
    unsafe.error = EACCES;
    unsafe.place = std::move(place);
    return unsafe;
  }

  TrustedOwners trusted_;
  // The folder the walk stands in: its own descriptor, or an anchor's, shared.
  FileDescriptor at_;
  std::shared_ptr<const FileDescriptor> atAnchor_;
  struct stat atStat_ {};
  std::string way_;
};

}  // namespace

WayCheck CheckWay(const fs::path& path, TrustedOwners trusted, std::optional<WayAnchor> anchor,
                  WayAnchors* learned) {
  return Walker(trusted).Walk(path, std::move(anchor), learned);
}

std::optional<WayAnchor> WayAnchors::Deepest(const std::string& path) const {
  const WayAnchor* deepest = nullptr;
  for (const WayAnchor& anchor : kept_) {
    const std::string& text = anchor.text;
    if (path.starts_with(text) && (path.size() == text.size() || path[text.size()] == '/') &&
        (!deepest || text.size() > deepest->text.size())) {
      deepest = &anchor;
    }
  }
  if (!deepest) return std::nullopt;
  return *deepest;
}

std::optional<WayAnchor> WayAnchor::Of(std::string text, FileDescriptor fd) {
  struct stat st {};
  if (!fd.valid() || Sys().fstat(fd.get(), &st) != 0) return std::nullopt;
  return WayAnchor{std::move(text), std::make_shared<const FileDescriptor>(std::move(fd)), st};
}

bool WayAnchors::Knows(const std::string& text) const {
  return std::any_of(kept_.begin(), kept_.end(),
                     [&](const WayAnchor& anchor) { return anchor.text == text; });
}

void WayAnchors::MoveTo(WayAnchors& into) {
  for (WayAnchor& anchor : kept_) {
    if (!into.Knows(anchor.text)) into.Add(std::move(anchor));
  }
  kept_.clear();
}

void WayAnchors::Add(WayAnchor anchor) {
  if (kept_.size() >= kMost) kept_.erase(kept_.begin());
  kept_.push_back(std::move(anchor));
}

bool IsTrustedFile(const struct stat& st, TrustedOwners trusted) {
  return trusted.Trust(st.st_uid) && !OthersMayWrite(st);
}

}  // namespace platform::posix
