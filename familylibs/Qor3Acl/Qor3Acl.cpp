// The family's access-rights library "Qor3Acl.DLL", as a stand-in that grants for real what the
// family's shared folders need: every local user may read, write and create inside the folder,
// and what is created in it inherits the same.
//
//   QOR_AddAce(folder)  folder: zero-terminated ANSI text in the system's code page.
//                       0 when the rights were granted, else the system's error code.
//
// Windows: an inheritable allow entry for the built-in Users group with modify rights, merged
// into the folder's DACL (the existing entries stay). Linux: POSIX ACL entries for the group
// "users" with rwx, in the access ACL and the default ACL of the folder that the Wine prefix maps
// the path to (the existing entries stay); a file system without ACLs refuses.
#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#else
#include <acl/libacl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/CodePage.h"
#include "platform/WinError.h"
#include "portable/ErrnoCodes.h"
#include "unixio/UnixFile.h"
#include "wineprefix/PrefixPaths.h"
#endif

#include <cstdint>

#include "FamilyExport.h"

namespace {

#ifdef _WIN32

// What a call without a folder answers, on each system by the name it has there.
constexpr uint32_t kInvalidParameter = ERROR_INVALID_PARAMETER;

// FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE: the "modify" right.
constexpr DWORD kModifyRights = 0x001301BF;

DWORD GrantUsersModify(const char* folder) {
  PACL oldDacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = GetNamedSecurityInfoA(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                      nullptr, &oldDacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return error;

  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof sid;
  if (!CreateWellKnownSid(WinBuiltinUsersSid, nullptr, sid, &sidSize)) {
    error = GetLastError();
    LocalFree(descriptor);
    return error;
  }

  EXPLICIT_ACCESSA access{};
  access.grfAccessPermissions = kModifyRights;
  access.grfAccessMode = GRANT_ACCESS;
  access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  access.Trustee.ptstrName = reinterpret_cast<LPSTR>(sid);

  PACL newDacl = nullptr;
  error = SetEntriesInAclA(1, &access, oldDacl, &newDacl);
  LocalFree(descriptor);
  if (error != ERROR_SUCCESS) return error;
  error = SetNamedSecurityInfoA(const_cast<char*>(folder), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION, nullptr, nullptr, newDacl, nullptr);
  LocalFree(newDacl);
  return error;
}

#else

namespace winerror = platform::winerror;
using platform::posix::AclErrorCode;

constexpr uint32_t kInvalidParameter = winerror::kInvalidParameter;

// One ACL, freed when its owner goes.
class AclOwner {
 public:
  explicit AclOwner(acl_t acl) : acl_(acl) {}
  ~AclOwner() {
    if (acl_) acl_free(acl_);
  }
  AclOwner(const AclOwner&) = delete;
  AclOwner& operator=(const AclOwner&) = delete;
  acl_t& Get() { return acl_; }

 private:
  acl_t acl_;
};

// The entry of the group in the ACL, created when it has none.
int GroupEntry(acl_t& acl, gid_t group, acl_entry_t& entry) {
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) != 0) return -1;
    if (tag != ACL_GROUP) continue;
    const auto* qualifier = static_cast<gid_t*>(acl_get_qualifier(entry));
    if (!qualifier) return -1;
    const bool same = *qualifier == group;
    acl_free(const_cast<gid_t*>(qualifier));
    if (same) return 0;
  }
  if (acl_create_entry(&acl, &entry) != 0) return -1;
  if (acl_set_tag_type(entry, ACL_GROUP) != 0) return -1;
  return acl_set_qualifier(entry, &group);
}

// Adds read, write and search for the group to one ACL of the folder, keeping its other entries.
// An empty default ACL starts from the access ACL, as a folder's first default ACL must hold the
// owner, group and other entries.
int GrantGroup(const char* path, acl_type_t type, gid_t group) {
  AclOwner acl(acl_get_file(path, type));
  if (!acl.Get()) return -1;
  if (type == ACL_TYPE_DEFAULT && acl_entries(acl.Get()) == 0) {
    acl_free(acl.Get());
    acl.Get() = acl_get_file(path, ACL_TYPE_ACCESS);
    if (!acl.Get()) return -1;
  }
  acl_entry_t entry;
  acl_permset_t permissions;
  if (GroupEntry(acl.Get(), group, entry) != 0 || acl_get_permset(entry, &permissions) != 0 ||
      acl_add_perm(permissions, ACL_READ) != 0 || acl_add_perm(permissions, ACL_WRITE) != 0 ||
      acl_add_perm(permissions, ACL_EXECUTE) != 0 || acl_calc_mask(&acl.Get()) != 0) {
    return -1;
  }
  if (acl_valid(acl.Get()) != 0) return -1;
  return acl_set_file(path, type, acl.Get());
}

uint32_t GrantUsersModify(const char* folder) {
  const auto unixPath = platform::posix::ToUnixPath(platform::ICodePage::Native().ToText(folder));
  if (!unixPath) return winerror::kPathNotFound;
  const auto fileType = platform::posix::FileType(*unixPath);
  if (!fileType) return AclErrorCode(errno);
  if (!S_ISDIR(*fileType)) return winerror::kPathNotFound;
  const std::string path = unixPath->string();

  const group* users = getgrnam("users");
  if (!users) return winerror::kNoSuchGroup;
  for (const acl_type_t type : {ACL_TYPE_ACCESS, ACL_TYPE_DEFAULT}) {
    errno = 0;
    if (GrantGroup(path.c_str(), type, users->gr_gid) != 0) {
      return AclErrorCode(errno != 0 ? errno : EINVAL);
    }
  }
  return 0;
}

#endif

}  // namespace

QOR_EXPORT int32_t QOR_API QOR_AddAce(const char* Folder) {
  if (!Folder || !*Folder) return static_cast<int32_t>(kInvalidParameter);
  return static_cast<int32_t>(GrantUsersModify(Folder));
}
