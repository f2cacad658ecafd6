/*
 * Checks TssOSVer, which records the Windows version and product type when constructed and derives
 * its version predicates from that record. A test scripts the version, registry and library fakes,
 * constructs the object and compares the results. isHomeEdition and is64bitOS differ: they load
 * KERNEL32.DLL at the call and ask the system anew, so tests change the fakes after construction
 * and watch which function addresses were called. GetLibraryProc is covered as well; it depends on
 * a library handle that the unit holds between calls.
 */
#include "env/ssOSVer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/ssExcept.h"
#include "platform/Seam.h"
#include "support/FakeLibrary.h"
#include "support/FakeOSVersion.h"
#include "support/FakeRegistry.h"
#include "support/Matchers.h"

namespace {

using platform::VER_PLATFORM_WIN32_NT_ID;
using platform::VER_PLATFORM_WIN32_WINDOWS_ID;
using testing::ElementsAre;
using testing::Field;

constexpr char16_t kKernel32[] = u"KERNEL32.DLL";
constexpr char16_t kProductOptions[] = u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
// Suite bit that isHomeEdition is expected to ask for; one test sets 0x100 beside it as an
// unrelated bit.
constexpr uint16_t kPersonal = 0x200;

class OSVerTest : public testing::Test {
 protected:
  OSVerTest() {
    // The four functions the tests look up; cases that need one missing install a library fake of
    // their own over this one.
    libraries.Add(kKernel32,
                  {"GetVersionExW", "VerifyVersionInfoW", "VerSetConditionMask", "IsWow64Process"});
  }
  ~OSVerTest() override {
    EXPECT_EQ(libraries.OpenHandles(), 0) << "a library was not released";
    EXPECT_EQ(registry.OpenHandles(), 0) << "a registry key was not closed";
  }

  void ProductType(StringView type) { registry.SetString(kProductOptions, u"ProductType", type); }
  platform::LibProc Kernel32Proc(const char* name) const {
    return libraries.ProcOf(kKernel32, name);
  }

  FakeLibrary libraries;
  FakeOSVersion versions;
  FakeRegistry registry;
  // Installs the fakes as the current services for the life of the fixture. These members stand
  // after the fakes so that they are destroyed first and no service points at a dead object.
  platform::ScopedService<platform::ILibrary> use_libraries{libraries};
  platform::ScopedService<platform::IOSVersion> use_versions{versions};
  platform::ScopedService<platform::IRegistry> use_registry{registry};
};

// The names of the predicates that hold, apart from those that ask the system at the call.
std::set<std::string> TruePredicates(const TssOSVer& os) {
  // isHomeEdition, isWinXPHome and is64bitOS are left out: calling them could add library loads to
  // the record, which the test of the failed version query expects to be empty.
  const std::pair<const char*, std::function<bool()>> predicates[] = {
      {"isWinNT", [&] { return os.isWinNT(); }},
      {"isWin9x", [&] { return os.isWin9x(); }},
      {"isWin95", [&] { return os.isWin95(); }},
      {"isWin98", [&] { return os.isWin98(); }},
      {"isWinME", [&] { return os.isWinME(); }},
      {"isWin2000", [&] { return os.isWin2000(); }},
      {"isWinXP", [&] { return os.isWinXP(); }},
      {"isWin2003", [&] { return os.isWin2003(); }},
      {"isWinVista", [&] { return os.isWinVista(); }},
      {"isWin2008", [&] { return os.isWin2008(); }},
      {"isWin7", [&] { return os.isWin7(); }},
      {"isWin2008R2", [&] { return os.isWin2008R2(); }},
      {"isWin8", [&] { return os.isWin8(); }},
      {"isWin2012", [&] { return os.isWin2012(); }},
      {"isWin8_1", [&] { return os.isWin8_1(); }},
      {"isWin2012R2", [&] { return os.isWin2012R2(); }},
      {"isOSR2", [&] { return os.isOSR2(); }},
      {"isNTServer", [&] { return os.isNTServer(); }},
      {"isNTWorkstation", [&] { return os.isNTWorkstation(); }},
      {"isAboveWinXP", [&] { return os.isAboveWinXP(); }},
      {"isAboveWinVista", [&] { return os.isAboveWinVista(); }},
      {"isAboveWin7", [&] { return os.isAboveWin7(); }},
      {"isAboveWin8", [&] { return os.isAboveWin8(); }},
      {"isAboveWin8_1", [&] { return os.isAboveWin8_1(); }},
      {"isAboveWin10", [&] { return os.isAboveWin10(); }},
  };
  std::set<std::string> holding;
  for (const auto& [name, predicate] : predicates) {
    if (predicate()) holding.insert(name);
  }
  return holding;
}

struct PredicateCase {
  uint32_t platformId;
  uint32_t major;
  uint32_t minor;
  uint32_t build;
  const char16_t* productType;  // null: no value
  // The complete set: a predicate not listed is expected to be false, so one that holds by mistake
  // fails the row.
  std::set<std::string> holding;
};

TEST_F(OSVerTest, PredicatesFollowTheRecordedVersionAndProductType) {
  constexpr uint32_t NT = VER_PLATFORM_WIN32_NT_ID;
  constexpr uint32_t W9x = VER_PLATFORM_WIN32_WINDOWS_ID;
  const std::set<std::string> aboveXP = {"isAboveWinXP"};
  // Product types compare without regard to case, as winnt and LanManNt show. For 6.1 the number
  // alone picks no named version: it is isWin7 with WinNT, isWin2008R2 with a server type, and
  // neither with an empty or unknown type. 10.0 has no named predicate in the list and is seen
  // through isAboveWin10. For OSR2, 0x7FFF0000 | 1001 leaves 1001 and holds, while 0x00010000 |
  // 1000 leaves 1000 and does not, although the full number is far above 1001.
  const PredicateCase cases[] = {
      {W9x, 4, 90, 0, nullptr, {"isWin9x", "isWin98", "isWinME"}},
      {W9x, 4, 10, 0x040A0000 | 1001, nullptr, {"isWin9x", "isWin98"}},
      // Only the low 16 bits of the build number count for OSR2.
      {W9x, 4, 0, 0x7FFF0000 | 1001, nullptr, {"isWin9x", "isWin95", "isOSR2"}},
      {W9x, 4, 0, 0x00010000 | 1000, nullptr, {"isWin9x", "isWin95"}},
      {NT, 5, 0, 2195, u"WinNT", {"isWinNT", "isWin2000", "isNTWorkstation"}},
      {NT, 5, 1, 2600, nullptr, {"isWinNT", "isWinXP", "isAboveWinXP"}},
      {NT, 5, 2, 3790, u"ServerNT", {"isWinNT", "isWin2003", "isNTServer", "isAboveWinXP"}},
      {NT,
       6,
       0,
       6002,
       u"WinNT",
       {"isWinNT", "isWinVista", "isNTWorkstation", "isAboveWinXP", "isAboveWinVista"}},
      {NT,
       6,
       0,
       6002,
       u"ServerNT",
       {"isWinNT", "isWin2008", "isNTServer", "isAboveWinXP", "isAboveWinVista"}},
      {NT,
       6,
       1,
       7601,
       u"winnt",
       {"isWinNT", "isWin7", "isNTWorkstation", "isAboveWinXP", "isAboveWinVista", "isAboveWin7"}},
      {NT,
       6,
       1,
       7601,
       u"LanManNt",
       {"isWinNT", "isWin2008R2", "isNTServer", "isAboveWinXP", "isAboveWinVista", "isAboveWin7"}},
      {NT, 6, 1, 7601, u"", {"isWinNT", "isAboveWinXP", "isAboveWinVista", "isAboveWin7"}},
      {NT, 6, 1, 7601, u"Terminal", {"isWinNT", "isAboveWinXP", "isAboveWinVista", "isAboveWin7"}},
      {NT,
       6,
       2,
       9200,
       u"WinNT",
       {"isWinNT", "isWin8", "isNTWorkstation", "isAboveWinXP", "isAboveWinVista", "isAboveWin7",
        "isAboveWin8"}},
      {NT,
       6,
       2,
       9200,
       u"ServerNT",
       {"isWinNT", "isWin2012", "isNTServer", "isAboveWinXP", "isAboveWinVista", "isAboveWin7",
        "isAboveWin8"}},
      {NT,
       6,
       3,
       9600,
       u"WinNT",
       {"isWinNT", "isWin8_1", "isNTWorkstation", "isAboveWinXP", "isAboveWinVista", "isAboveWin7",
        "isAboveWin8", "isAboveWin8_1"}},
      {NT,
       6,
       3,
       9600,
       u"LanmanNT",
       {"isWinNT", "isWin2012R2", "isNTServer", "isAboveWinXP", "isAboveWinVista", "isAboveWin7",
        "isAboveWin8", "isAboveWin8_1"}},
      {NT,
       10,
       0,
       19045,
       u"WinNT",
       {"isWinNT", "isNTWorkstation", "isAboveWinXP", "isAboveWinVista", "isAboveWin7",
        "isAboveWin8", "isAboveWin8_1", "isAboveWin10"}},
      // The isAbove predicates look at the numbers only, not at the platform id.
      {0, 6, 0, 0, nullptr, {"isAboveWinXP", "isAboveWinVista"}},
  };
  for (const PredicateCase& c : cases) {
    // Starts empty, so a null product type really means that no value exists and nothing remains
    // from the row before.
    FakeRegistry caseRegistry;
    if (c.productType) {
      caseRegistry.SetString(kProductOptions, u"ProductType", c.productType);
    }
    const platform::ScopedService<platform::IRegistry> useCase(caseRegistry);
    versions.Report(c.platformId, c.major, c.minor, c.build);
    const TssOSVer os;
    EXPECT_EQ(TruePredicates(os), c.holding)
        << "platform " << c.platformId << ", " << c.major << "." << c.minor << ", product type "
        << (c.productType ? StringToUtf8(c.productType) : "(none)");
  }
}

TEST_F(OSVerTest, AFailedVersionQueryLeavesZerosAndNoVersionHolds) {
  versions.FailQueries();
  const TssOSVer os;
  EXPECT_THAT(TruePredicates(os), testing::IsEmpty());
  EXPECT_EQ(os.MajorVersion(), 0);
  EXPECT_EQ(os.MinorVersion(), 0);
  EXPECT_EQ(os.BuildNumber(), 0);
  EXPECT_EQ(os.CSDVersion(), u"");
  EXPECT_EQ(os.ServicePackMajor(), 0);
  // Not NT, so the extended record is not asked for.
  EXPECT_TRUE(libraries.Asked().empty());
}

TEST_F(OSVerTest, GettersReadTheBasicRecordAndTheServicePackOfTheExtendedOne) {
  versions.Report(VER_PLATFORM_WIN32_NT_ID, 6, 1, 7601, u"Service Pack 1").ServicePack(1, 2);
  const TssOSVer os;
  EXPECT_EQ(os.GetMajorVersion(), 6);
  EXPECT_EQ(os.GetMinorVersion(), 1);
  EXPECT_EQ(os.GetBuildNumber(), 7601);
  EXPECT_EQ(os.GetCSDVersion(), u"Service Pack 1");
  EXPECT_EQ(os.GetServicePackMajor(), 1);
  EXPECT_EQ(os.GetServicePackMinor(), 2);
  // The extended record comes from the GetVersionExW found in "KERNEL32.DLL".
  EXPECT_THAT(libraries.Asked(), ElementsAre(kKernel32));
  // Exactly one recorded call: the basic query does not go through a function address looked up in
  // the library, so it leaves no entry here.
  EXPECT_THAT(versions.Calls(),
              ElementsAre(Field(&FakeOSVersion::Call::proc, Kernel32Proc("GetVersionExW"))));
}

TEST_F(OSVerTest, ServicePackNumbersStayZeroWithoutTheExtendedQuery) {
  struct Case {
    const char* name;
    uint32_t platformId;
    bool withKernel32;
    std::initializer_list<const char*> exports;
  };
  // The first row offers the function, so there it is the platform id alone that prevents the
  // query.
  const Case cases[] = {
      {"Windows 9x asks no extended record",
       VER_PLATFORM_WIN32_WINDOWS_ID,
       true,
       {"GetVersionExW"}},
      {"no KERNEL32.DLL", VER_PLATFORM_WIN32_NT_ID, false, {}},
      {"KERNEL32.DLL without GetVersionExW", VER_PLATFORM_WIN32_NT_ID, true, {"IsWow64Process"}},
  };
  for (const Case& c : cases) {
    FakeLibrary caseLibraries;
    if (c.withKernel32) caseLibraries.Add(kKernel32, c.exports);
    const platform::ScopedService<platform::ILibrary> useCase(caseLibraries);
    // The fake has a service pack 3.1 to offer, so the zeros below prove that it was not obtained.
    // CSDVersion is still filled, as it comes from the basic record.
    versions.Report(c.platformId, 4, 10, 2222, u" A").ServicePack(3, 1);
    const TssOSVer os;
    EXPECT_EQ(os.ServicePackMajor(), 0) << c.name;
    EXPECT_EQ(os.ServicePackMinor(), 0) << c.name;
    EXPECT_EQ(os.CSDVersion(), u" A") << c.name;
    EXPECT_EQ(caseLibraries.OpenHandles(), 0) << c.name;
  }
}

TEST_F(OSVerTest, AProductTypeThatIsNotTextReadsAsEmpty) {
  registry.SetDword(kProductOptions, u"ProductType", 1);
  versions.Report(VER_PLATFORM_WIN32_NT_ID, 6, 1, 7601);
  TssOSVer* os = nullptr;
  // The constructor is expected to swallow the registry's complaint about the value type. The
  // object lives on the heap because one declared inside the macro would be gone before the checks
  // below.
  ASSERT_NO_THROW(os = new TssOSVer);
  EXPECT_FALSE(os->isNTWorkstation());
  EXPECT_FALSE(os->isNTServer());
  delete os;
}

TEST_F(OSVerTest, HomeEditionAsksTheSystemForThePersonalSuite) {
  ProductType(u"WinNT");
  versions.Report(VER_PLATFORM_WIN32_NT_ID, 5, 1, 2600);
  for (const bool home : {true, false}) {
    // With home the mask is 0x300, otherwise 0x100. The extra bit shows that the personal bit is
    // tested on its own and the whole mask is not compared for equality.
    versions.Suites(home ? kPersonal | 0x100 : 0x100);
    const TssOSVer os;
    EXPECT_EQ(os.isHomeEdition(), home);
    EXPECT_EQ(os.isWinXPHome(), home);
  }
  EXPECT_EQ(versions.VerifiedSuiteMask(), kPersonal);
  EXPECT_EQ(versions.VerifiedTypeMask(), platform::VER_SUITENAME_TYPE);
  // VER_AND for the suite name: condition 6 in the suite-name bits of the mask.
  EXPECT_EQ(versions.VerifiedConditionMask(), uint64_t{6} << 18);
  // The condition mask has to be built before it can be passed on, so VerSetConditionMask is the
  // last call but one.
  EXPECT_EQ(versions.Calls().back().proc, Kernel32Proc("VerifyVersionInfoW"));
  EXPECT_EQ(versions.Calls()[versions.Calls().size() - 2].proc,
            Kernel32Proc("VerSetConditionMask"));
}

TEST_F(OSVerTest, HomeEditionBelowXPLoadsNothing) {
  versions.Report(VER_PLATFORM_WIN32_NT_ID, 5, 0, 2195).Suites(kPersonal);
  const TssOSVer os;
  // The constructor itself loads KERNEL32.DLL on NT, so the check compares with the count taken
  // after it.
  const size_t asked = libraries.Asked().size();
  EXPECT_FALSE(os.isHomeEdition());
  EXPECT_EQ(libraries.Asked().size(), asked);
}

TEST_F(OSVerTest, XPHomeNeedsVersion5_1) {
  versions.Suites(kPersonal);
  for (const uint32_t minor : {0u, 2u}) {
    versions.Report(VER_PLATFORM_WIN32_NT_ID, 5, minor);
    const TssOSVer os;
    EXPECT_FALSE(os.isWinXPHome()) << "5." << minor;
  }
  // 6.1 with the personal suite is a home edition but not XP, so isWinXPHome needs more than the
  // suite.
  versions.Report(VER_PLATFORM_WIN32_NT_ID, 6, 1);
  const TssOSVer os;
  EXPECT_TRUE(os.isHomeEdition());
  EXPECT_FALSE(os.isWinXPHome());
}

TEST_F(OSVerTest, HomeEditionIsFalseWhenTheCallsFailOrNothingLoads) {
  // The exception from the verify call must not reach the caller; it becomes false.
  versions.Report(VER_PLATFORM_WIN32_NT_ID, 6, 1).Suites(kPersonal).ThrowOnVerify();
  const TssOSVer os;
  EXPECT_FALSE(os.isHomeEdition());

  // A KERNEL32.DLL that does not load also gives false, in contrast to one that loads but lacks a
  // function, which raises an exception in the test below.
  FakeLibrary none;
  const platform::ScopedService<platform::ILibrary> useNone(none);
  EXPECT_FALSE(os.isHomeEdition());
  EXPECT_THAT(none.Asked(), ElementsAre(kKernel32));
}

TEST_F(OSVerTest, HomeEditionRaisesTheBrokenLibraryMessageWhenAFunctionIsMissing) {
  versions.Report(VER_PLATFORM_WIN32_NT_ID, 6, 1).Suites(kPersonal);
  const TssOSVer os;
  // Each pass leaves the other function missing, so both look-ups are checked.
  for (const char* present : {"VerifyVersionInfoW", "VerSetConditionMask"}) {
    FakeLibrary broken;
    broken.Add(kKernel32, {present});
    const platform::ScopedService<platform::ILibrary> useBroken(broken);
    EXPECT_THAT([&] { os.isHomeEdition(); },
                Raises<Exception>(u"KERNEL32.DLL ファイルが壊れています。"))
        << "only " << present;
    EXPECT_EQ(broken.OpenHandles(), 0) << "released on the way out, with only " << present;
    // The unit's handle is cleared again, so the next look-up finds nothing loaded.
    EXPECT_THROW(GetLibraryProc(u"VerifyVersionInfoW", kKernel32), Exception);
  }
}

TEST_F(OSVerTest, GetLibraryProcWithoutAHeldLibraryNamesTheFile) {
  // GetLibraryProc does not load the file itself; it looks in the handle the unit holds, and none
  // is held here. The message then says that the file cannot be loaded, not that it is broken.
  EXPECT_THAT([&] { GetLibraryProc(u"VerifyVersionInfoW", u"KERNEL32.DLL"); },
              Raises<Exception>(u"KERNEL32.DLL ファイルがLoad出来ません。"));
}

TEST_F(OSVerTest, Is64bitOSAsksIsWow64ProcessAndReleasesTheLibrary) {
  versions.Report(VER_PLATFORM_WIN32_NT_ID, 6, 1);
  const TssOSVer os;
  // Changed after construction: is64bitOS asks at each call and does not rely on the recorded
  // version.
  versions.Wow64(true);
  EXPECT_TRUE(os.is64bitOS());
  EXPECT_EQ(versions.Calls().back().proc, Kernel32Proc("IsWow64Process"));
  versions.Wow64(false);
  EXPECT_FALSE(os.is64bitOS());
  versions.Wow64(std::nullopt);
  EXPECT_FALSE(os.is64bitOS()) << "a failed call";
}

TEST_F(OSVerTest, Is64bitOSIsFalseWithoutIsWow64Process) {
  // The fake would answer true if it were asked, so false comes from the missing function or
  // library.
  versions.Report(VER_PLATFORM_WIN32_NT_ID, 5, 0).Wow64(true);
  const TssOSVer os;
  for (const bool withKernel32 : {true, false}) {
    FakeLibrary old;
    if (withKernel32) old.Add(kKernel32, {"GetVersionExW"});
    const platform::ScopedService<platform::ILibrary> useOld(old);
    EXPECT_FALSE(os.is64bitOS());
    EXPECT_EQ(old.OpenHandles(), 0);
  }
}

}  // namespace
