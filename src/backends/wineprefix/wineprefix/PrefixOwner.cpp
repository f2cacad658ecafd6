#include "wineprefix/PrefixOwner.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "unixio/SafeWay.h"
#include "unixio/SystemCalls.h"
#include "unixio/UnixFile.h"
#include "wineprefix/WinePrefix.h"

namespace platform {
namespace posix {
namespace {

std::string Failed(const char* step, int error) {
  return std::string(step) + ": " + std::strerror(error);
}

// Nothing of root is left: every user and group id is the user's, setuid(0) is refused and no
// capability is held that could be raised again. Empty when so; else what is left.
std::string NoWayBack(const UserEntry& user) {
  uid_t uids[3] = {};
  gid_t gids[3] = {};
  if (Sys().getresuid(&uids[0], &uids[1], &uids[2]) != 0) return Failed("getresuid", errno);
  if (Sys().getresgid(&gids[0], &gids[1], &gids[2]) != 0) return Failed("getresgid", errno);
  for (int i = 0; i < 3; ++i) {
    if (uids[i] != user.uid || gids[i] != user.gid) {
      return "setuid: the user and group ids are not all " + user.name + "'s";
    }
  }
  if (user.uid != 0 && Sys().setuid(0) == 0) return "setuid: root can be taken back";
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
  if (Sys().capget(&header, sets) != 0) return Failed("capget", errno);
  for (const __user_cap_data_struct& set : sets) {
    if (set.permitted != 0 || set.effective != 0) return "capget: capabilities are left";
  }
  return {};
}

}  // namespace

TPrefixAccess DecideAccess(uid_t self, const std::optional<PrefixFolder>& folder) {
  // Without a prefix there is nothing of anyone's to read; root refuses all the same, since the
  // owner of the place could make one between the look and the run.
  if (!folder || !folder->isDirectory)
    return self == 0 ? TPrefixAccess::NoPrefix : TPrefixAccess::Own;
  if (folder->owner != self) return self == 0 ? TPrefixAccess::TakeOwner : TPrefixAccess::NotOwner;
  // Whoever may write into root's prefix folder could lay the links root would write through.
  if (self == 0 && (folder->mode & (S_IWGRP | S_IWOTH)) != 0) return TPrefixAccess::OthersMayWrite;
  return TPrefixAccess::Own;
}

std::optional<UserEntry> FindUser(uid_t uid) {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 4096);
  constexpr size_t kLargestEntry = size_t{1} << 20;
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = Sys().getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < kLargestEntry) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr) return std::nullopt;
    return UserEntry{found->pw_name, found->pw_uid, found->pw_gid, found->pw_dir};
  }
}

std::string TakeIdentity(const UserEntry& user) {
  // Groups first: once the user is taken, the groups can no longer be changed.
  if (Sys().initgroups(user.name.c_str(), user.gid) != 0) return Failed("initgroups", errno);
  if (Sys().setgid(user.gid) != 0) return Failed("setgid", errno);
  if (Sys().setuid(user.uid) != 0) return Failed("setuid", errno);
  return NoWayBack(user);
}

}  // namespace posix

TPrefixOwner FindPrefixOwner() {
  TPrefixOwner owner;
  const std::filesystem::path prefix = posix::PrefixPathFromEnvironment();
  owner.Prefix = Utf8ToString(prefix.string());
  posix::FileDescriptor folder =
      posix::OpenFile(prefix, O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  std::optional<posix::PrefixFolder> found;
  struct stat st {};
  if (!folder.valid() || posix::Sys().fstat(folder.get(), &st) != 0) {
    owner.Reason = Utf8ToString(std::strerror(errno));
  } else {
    found = posix::PrefixFolder{S_ISDIR(st.st_mode), st.st_uid, st.st_mode};
    owner.Uid = st.st_uid;
  }
  const uid_t self = posix::Sys().geteuid();
  owner.Access = posix::DecideAccess(self, found);
  if (self == 0 &&
      (owner.Access == TPrefixAccess::Own || owner.Access == TPrefixAccess::TakeOwner)) {
    // Root trusts the prefix only by a way that no one but root and the owner can change, walked
    // step by step; what that walk opened is the prefix from now on. A way that leads elsewhere
    // than the first look (changed meanwhile) is no way either.
    posix::WayCheck way = posix::CheckWay(prefix, posix::TrustedOwners{st.st_uid});
    struct stat walked {};
    if (way.error == 0 && (!way.end.valid() || posix::Sys().fstat(way.end.get(), &walked) != 0 ||
                           walked.st_dev != st.st_dev || walked.st_ino != st.st_ino)) {
      way.error = EACCES;
      way.place = prefix.string();
    }
    if (way.error != 0) {
      owner.Access = TPrefixAccess::UntrustedWay;
      owner.Reason = Utf8ToString(way.error == EACCES ? way.place : std::strerror(way.error));
      return owner;
    }
    folder = std::move(way.end);
  }
  if (owner.Access == TPrefixAccess::TakeOwner || owner.Access == TPrefixAccess::NotOwner) {
    if (const auto user = posix::FindUser(owner.Uid)) owner.User = Utf8ToString(user->name);
    if (owner.Access == TPrefixAccess::TakeOwner && owner.User.empty()) {
      owner.Access = TPrefixAccess::UnknownOwner;
    }
  }
  if (folder.valid() &&
      (owner.Access == TPrefixAccess::Own || owner.Access == TPrefixAccess::TakeOwner)) {
    owner.Opened = std::make_shared<const posix::OpenedPrefix>(prefix, std::move(folder));
  }
  return owner;
}

void UsePrefixFound(const TPrefixOwner& owner) {
  if (owner.Opened) {
    posix::UsePrefix(std::static_pointer_cast<const posix::OpenedPrefix>(owner.Opened));
  }
}

bool MayWriteOwnFile(StringView path) {
  if (posix::Sys().geteuid() != 0) return true;
  return posix::CheckWay(StringToUtf8(path), posix::TrustedOwners{}).error == 0;
}

String TakePrefixOwnersIdentity(const TPrefixOwner& owner) {
  const auto user = posix::FindUser(owner.Uid);
  if (!user) return u"getpwuid_r: no user entry";
  if (const std::string failure = posix::TakeIdentity(*user); !failure.empty()) {
    return Utf8ToString(failure);
  }
  // Nothing of root's environment names a place the run would use: the owner's home, names and
  // no XDG folders of root's; the prefix stays the one found, whatever ~ now is.
  const std::string prefix = StringToUtf8(owner.Prefix);
  const std::pair<const char*, const char*> settings[] = {{"HOME", user->home.c_str()},
                                                          {"USER", user->name.c_str()},
                                                          {"LOGNAME", user->name.c_str()},
                                                          {"WINEPREFIX", prefix.c_str()}};
  for (const auto& [name, value] : settings) {
    if (::setenv(name, value, 1) != 0) return Utf8ToString(posix::Failed("setenv", errno));
  }
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                           "XDG_RUNTIME_DIR"}) {
    if (::unsetenv(name) != 0) return Utf8ToString(posix::Failed("unsetenv", errno));
  }
  return {};
}

}  // namespace platform
