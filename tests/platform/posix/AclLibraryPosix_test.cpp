// The stand-in access-rights library on Linux: POSIX ACL entries for the group "users" on the
// folder the prefix maps the path to, inherited by what is created inside.
#include <acl/libacl.h>
#include <dlfcn.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "platform/posix/TempPrefix.h"

namespace {

namespace fs = std::filesystem;
using testprefix::TempPrefix;

// Follows the /proc/self/exe link, so the result does not depend on the current folder. The first
// parent_path drops the program's file name, the second its folder: /b/tests/t leads to
// /b/familylibs/Qor3Acl.DLL.
fs::path StandInAclLibrary() {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "familylibs" /
         "Qor3Acl.DLL";
}

using AddAceProc = int32_t (*)(const char*);

// gtest makes one fixture object per test, so the library is loaded, and its symbol looked up,
// anew for each. A failed ASSERT in SetUp skips the test's body but not TearDown, which therefore
// checks library_ before closing it.
class AclLibraryPosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen(StandInAclLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    addAce_ = reinterpret_cast<AddAceProc>(dlsym(library_, "QOR_AddAce"));
    ASSERT_NE(addAce_, nullptr);
    const group* users = getgrnam("users");
    ASSERT_NE(users, nullptr) << "the system has no group \"users\"";
    // getgrnam answers a pointer to storage that a later call may overwrite, so the id is copied
    // out at once.
    usersGid_ = users->gr_gid;
  }
  void TearDown() override {
    if (library_) dlclose(library_);
  }

  // The permissions of the group's entry in one ACL of the path; -1 when it has none.
  int GroupPermissions(const fs::path& path, acl_type_t type, gid_t gid) const {
    // A folder without a default ACL gives an empty ACL here rather than a failure. The loop then
    // finds nothing and the answer is -1 all the same.
    acl_t acl = acl_get_file(path.c_str(), type);
    if (!acl) return -1;
    int permissions = -1;
    acl_entry_t entry;
    // acl_get_entry answers 1 for an entry, 0 past the last one and -1 on an error, so the
    // comparison with 1 ends the loop in both other cases.
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
      acl_tag_t tag;
      acl_get_tag_type(entry, &tag);
      // ACL_GROUP marks entries for a named group only. The owning group has the tag ACL_GROUP_OBJ
      // and is passed over, so ordinary mode bits cannot be mistaken for a grant.
      if (tag != ACL_GROUP) continue;
      // The qualifier is an allocated copy that the caller must free. The comparison is kept in a
      // bool first, so that the copy is freed on both ways out.
      auto* qualifier = static_cast<gid_t*>(acl_get_qualifier(entry));
      const bool same = qualifier && *qualifier == gid;
      acl_free(qualifier);
      if (!same) continue;
      acl_permset_t set;
      acl_get_permset(entry, &set);
      // Builds the digit chmod would use: rwx is 4 + 2 + 1 = 7 and r-x is 4 + 1 = 5. These are the
      // entry's own bits; the ACL's mask, which can narrow them in effect, is not applied.
      permissions = (acl_get_perm(set, ACL_READ) == 1 ? 4 : 0) |
                    (acl_get_perm(set, ACL_WRITE) == 1 ? 2 : 0) |
                    (acl_get_perm(set, ACL_EXECUTE) == 1 ? 1 : 0);
    }
    acl_free(acl);
    return permissions;
  }

  // As a member it is constructed before SetUp runs and destroyed after TearDown has closed the
  // library.
  TempPrefix prefix;
  void* library_ = nullptr;
  AddAceProc addAce_ = nullptr;
  gid_t usersGid_ = 0;
};

TEST_F(AclLibraryPosixTest, GrantsTheUsersGroupOnTheMappedFolderAndKeepsOtherEntries) {
  const fs::path folder = prefix.DriveC() / "QOR" / "Shared Files";
  fs::create_directories(folder);
  // An entry somebody made before stays as it was.
  constexpr gid_t kOtherGroup = 4242;
  // The quotes are needed for the space in "Shared Files". The group number repeats kOtherGroup,
  // and r-x is the 5 expected of it after the grant.
  ASSERT_EQ(std::system(("setfacl -m g:4242:r-x '" + folder.string() + "'").c_str()), 0);

  // Case does not matter in the Windows path, as on Windows.
  EXPECT_EQ(addAce_("c:\\qor\\SHARED FILES"), 0);

  EXPECT_EQ(GroupPermissions(folder, ACL_TYPE_ACCESS, usersGid_), 7);
  // The default ACL is the one handed on to what is created inside; the access ACL alone would
  // open only the folder itself.
  EXPECT_EQ(GroupPermissions(folder, ACL_TYPE_DEFAULT, usersGid_), 7);
  EXPECT_EQ(GroupPermissions(folder, ACL_TYPE_ACCESS, kOtherGroup), 5);
  // A second grant changes nothing and still succeeds.
  EXPECT_EQ(addAce_("C:\\QOR\\Shared Files"), 0);
  EXPECT_EQ(GroupPermissions(folder, ACL_TYPE_ACCESS, usersGid_), 7);
}

// Changing user with setpriv needs the privilege to do so, so this test has to run as root.
TEST_F(AclLibraryPosixTest, AnotherUserOfTheGroupCreatesInsideAndWhatIsCreatedInherits) {
  const fs::path folder = prefix.DriveC() / "Shared";
  fs::create_directories(folder);
  // Only the grant may open the folder to others: nobody else may write there before.
  fs::permissions(prefix.Dir(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // Mode 755 lets others read and enter but not write, so a write that succeeds later can come
  // only from the grant.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  // The user and its main group are both 65534; "users" is only a supplementary group, so access
  // has to come through that group's entry.
  const std::string asUser =
      "setpriv --reuid=65534 --regid=65534 --groups=" + std::to_string(usersGid_) + " -- ";
  const fs::path file = folder / "made-by-user.txt";
  // The counter-check. A setpriv that cannot run would pass here too, but the commands after the
  // grant use the same prefix and would then fail.
  ASSERT_NE(std::system((asUser + "touch '" + file.string() + "' 2>/dev/null").c_str()), 0)
      << "the folder was writable for the group before the grant";

  ASSERT_EQ(addAce_("C:\\Shared"), 0);

  ASSERT_EQ(std::system((asUser + "mkdir '" + (folder / "sub").string() + "'").c_str()), 0);
  ASSERT_EQ(std::system((asUser + "touch '" + file.string() + "'").c_str()), 0);
  EXPECT_EQ(GroupPermissions(folder / "sub", ACL_TYPE_ACCESS, usersGid_), 7);
  EXPECT_EQ(GroupPermissions(folder / "sub", ACL_TYPE_DEFAULT, usersGid_), 7);
  // A file has no default ACL, so only its access ACL is looked at, and only for an entry being
  // there at all.
  EXPECT_NE(GroupPermissions(file, ACL_TYPE_ACCESS, usersGid_), -1);
}

struct RefusalCase {
  // Becomes the end of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  const char* folder;
  int32_t code;
};

// The fixture already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would add a second Test base.
class AclLibraryRefusalTest : public AclLibraryPosixTest,
                              public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(AclLibraryRefusalTest, RefusesWithTheSystemsCode) {
  fs::create_directories(prefix.DriveC() / "file-parent");
  testprefix::WriteFile(prefix.DriveC() / "a-file.txt", "x");
  // /proc keeps no ACLs: the grant is refused, never pretended.
  prefix.AddDrive('p', "/proc");
  // Every case gets the same world and uses its own part of it. P:\sys leads to /proc/sys, a
  // folder that does exist, so that refusal is about the ACLs and not about a missing path.
  EXPECT_EQ(addAce_(GetParam().folder), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Cases, AclLibraryRefusalTest,
                         ::testing::Values(RefusalCase{"MissingFolder", "C:\\no such folder", 2},
                                           RefusalCase{"AFileIsNoFolder", "C:\\a-file.txt", 3},
                                           RefusalCase{"DriveWithoutMapping", "Q:\\folder", 3},
                                           RefusalCase{"FileSystemWithoutAcls", "P:\\sys", 50},
                                           RefusalCase{"EmptyPath", "", 87}),
                         [](const ::testing::TestParamInfo<RefusalCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
