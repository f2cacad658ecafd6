#include "posix/PrefixOwner.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "posix/SystemCalls.h"
#include "posix/WinePrefix.h"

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
  if (::getresuid(&uids[0], &uids[1], &uids[2]) != 0) return Failed("getresuid", errno);
  if (::getresgid(&gids[0], &gids[1], &gids[2]) != 0) return Failed("getresgid", errno);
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
    const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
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
  const std::filesystem::path prefix = posix::WinePrefixDir();
  owner.Prefix = Utf8ToString(prefix.string());
  std::optional<posix::PrefixFolder> folder;
  struct stat st {};
  if (posix::Sys().stat(prefix.c_str(), &st) != 0) {
    owner.Reason = Utf8ToString(std::strerror(errno));
  } else {
    folder = posix::PrefixFolder{S_ISDIR(st.st_mode), st.st_uid, st.st_mode};
    owner.Uid = st.st_uid;
    if (!folder->isDirectory) owner.Reason = Utf8ToString(std::strerror(ENOTDIR));
  }
  owner.Access = posix::DecideAccess(::geteuid(), folder);
  if (owner.Access == TPrefixAccess::TakeOwner || owner.Access == TPrefixAccess::NotOwner) {
    if (const auto user = posix::FindUser(owner.Uid)) owner.User = Utf8ToString(user->name);
    if (owner.Access == TPrefixAccess::TakeOwner && owner.User.empty()) {
      owner.Access = TPrefixAccess::UnknownOwner;
    }
  }
  return owner;
}

String TakePrefixOwnersIdentity(const TPrefixOwner& Owner) {
  const auto user = posix::FindUser(Owner.Uid);
  if (!user) return u"getpwuid_r: no user entry";
  if (const std::string failure = posix::TakeIdentity(*user); !failure.empty()) {
    return Utf8ToString(failure);
  }
  // Nothing of root's environment names a place the run would use: the owner's home, names and
  // no XDG folders of root's; the prefix stays the one found, whatever ~ now is.
  const std::string prefix = StringToUtf8(Owner.Prefix);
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
