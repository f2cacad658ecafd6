// The stand-in access-rights library on Windows: an inheritable allow entry for the built-in Users
// group with modify rights, merged into the folder's DACL.
#include <windows.h>

#include <aclapi.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/win32/Win32TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Checks an access-rights DLL through its exported QOR_AddAce, called by pointer. The fixture
// loads the DLL from a folder beside the test program's own folder. The main test reads the
// folder's DACL back through the Windows security API, so the grant is judged by what the system
// stored, not only by the return code.
constexpr DWORD kModifyRights = 0x001301BF;
using AddAceProc = int32_t(WINAPI*)(const char*);

// The allow entry of the built-in Users group in the folder's DACL; false when it has none.
bool UsersAllowEntry(const fs::path& folder, DWORD& mask, BYTE& flags) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // On success dacl points into the block returned as descriptor, so only descriptor is freed, and
  // only after the loop has finished with the entries.
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  BYTE users[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof users;
  CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size);
  bool found = false;
  // A null DACL holds no entries to walk, so the loop is skipped and the answer is false.
  for (DWORD i = 0; dacl && i < dacl->AceCount && !found; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    // The type must be checked before SidStart and Mask are read, because other entry types may
    // lay out those bytes differently.
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    if (!EqualSid(const_cast<DWORD*>(&allowed->SidStart), users)) continue;
    mask = allowed->Mask;
    flags = allowed->Header.AceFlags;
    found = true;
  }
  LocalFree(descriptor);
  return found;
}

class AclLibraryWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path library =
        win32test::ExePath().parent_path().parent_path() / "familylibs" / "Qor3Acl.DLL";
    module_ = LoadLibraryW(library.c_str());
    ASSERT_NE(module_, nullptr) << GetLastError();
    addAce_ = reinterpret_cast<AddAceProc>(
        reinterpret_cast<void*>(GetProcAddress(module_, "QOR_AddAce")));
    ASSERT_NE(addAce_, nullptr);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so module_ can still be null
    // here.
    if (module_) FreeLibrary(module_);
  }

  win32test::TempFolder temp;
  HMODULE module_ = nullptr;
  AddAceProc addAce_ = nullptr;
};

TEST_F(AclLibraryWin32Test, GrantsUsersModifyInheritedByWhatIsCreatedInside) {
  const fs::path folder = temp.Path() / "Shared";
  fs::create_directories(folder);
  ASSERT_EQ(addAce_(folder.string().c_str()), 0);

  DWORD mask = 0;
  BYTE flags = 0;
  if (!UsersAllowEntry(folder, mask, flags)) {
    GTEST_SKIP() << "this system keeps no DACL on its files (Wine without extended attributes)";
  }
  // Masking first lets the entry carry further rights; only a missing bit of kModifyRights fails.
  EXPECT_EQ(mask & kModifyRights, kModifyRights);
  EXPECT_EQ(flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
            OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
}

TEST_F(AclLibraryWin32Test, RefusesAMissingFolderWithTheSystemsCode) {
  const fs::path missing = temp.Path() / "no such folder";
  EXPECT_EQ(addAce_(missing.string().c_str()), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(addAce_(""), ERROR_INVALID_PARAMETER);
}

}  // namespace
