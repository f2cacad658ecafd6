// What every version service must answer alike, the native one of each platform and the unit
// tests' fake: the records it fills are consistent, and the calls through the addresses looked up
// in "KERNEL32.DLL" agree with them. Written once, instantiated for each with a world that sets up
// a Windows NT system.
//
// A world W gives:
//   platform::IOSVersion& Versions();
//   platform::LibProc Proc(const char* name);   the address of a function of "KERNEL32.DLL"
//   bool SixtyFourBit();                         whether the world's system is a 64-bit one
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/OSVersion.h"

namespace conformance {

template <class World>
class OSVersionConformance : public testing::Test {
 protected:
  platform::IOSVersion& Versions() { return world.Versions(); }

  // The extended record through GetVersionExW, sized as the caller says.
  bool GetVersionEx(platform::TOSVersionInfoEx& info, uint32_t size) {
    std::memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = size;
    return Versions().CallGetVersionEx(world.Proc("GetVersionExW"), info);
  }

  uint64_t ConditionMask(uint64_t mask, uint32_t type, uint8_t condition) {
    return Versions().CallVerSetConditionMask(world.Proc("VerSetConditionMask"), mask, type,
                                              condition);
  }

  bool VerifySuites(uint16_t suites, uint8_t condition) {
    platform::TOSVersionInfoEx wanted;
    std::memset(&wanted, 0, sizeof(wanted));
    wanted.dwOSVersionInfoSize = sizeof(wanted);
    wanted.wSuiteMask = suites;
    const uint64_t mask = ConditionMask(0, platform::VER_SUITENAME_TYPE, condition);
    return Versions().CallVerifyVersionInfo(world.Proc("VerifyVersionInfoW"), wanted,
                                            platform::VER_SUITENAME_TYPE, mask);
  }

  World world;
};

TYPED_TEST_SUITE_P(OSVersionConformance);

TYPED_TEST_P(OSVersionConformance, TheBasicRecordIsFilledOnlyWhenItsSizeIsRight) {
  platform::TOSVersionInfo info;
  std::memset(&info, 0xEE, sizeof(info));
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(this->Versions().QueryVersion(info));
  EXPECT_EQ(info.dwOSVersionInfoSize, sizeof(info));
  EXPECT_EQ(info.dwPlatformId, platform::VER_PLATFORM_WIN32_NT_ID);
  EXPECT_GE(info.dwMajorVersion, 5u);
  EXPECT_LT(info.dwMajorVersion, 100u);
  EXPECT_LT(info.dwMinorVersion, 100u);
  EXPECT_GT(info.dwBuildNumber, 0u);
  EXPECT_LT(info.dwBuildNumber, 0x10000u);
  // The service pack text is a terminated string within its field.
  EXPECT_NE(std::char_traits<char16_t>::find(info.szCSDVersion, 128, u'\0'), nullptr);

  for (uint32_t size : {0u, 275u, 277u}) {
    platform::TOSVersionInfo wrong;
    std::memset(&wrong, 0, sizeof(wrong));
    wrong.dwOSVersionInfoSize = size;
    EXPECT_FALSE(this->Versions().QueryVersion(wrong)) << size;
    EXPECT_EQ(wrong.dwMajorVersion, 0u) << size;
  }
}

// GetVersionExW through its address fills the extended record with the same version, and the
// basic part alone when the caller sizes the record as a basic one.
TYPED_TEST_P(OSVersionConformance, TheExtendedRecordAgreesWithTheBasicOne) {
  platform::TOSVersionInfo basic;
  std::memset(&basic, 0, sizeof(basic));
  basic.dwOSVersionInfoSize = sizeof(basic);
  ASSERT_TRUE(this->Versions().QueryVersion(basic));

  platform::TOSVersionInfoEx ex;
  ASSERT_TRUE(this->GetVersionEx(ex, sizeof(ex)));
  EXPECT_EQ(ex.dwOSVersionInfoSize, sizeof(ex));
  EXPECT_EQ(ex.dwMajorVersion, basic.dwMajorVersion);
  EXPECT_EQ(ex.dwMinorVersion, basic.dwMinorVersion);
  EXPECT_EQ(ex.dwBuildNumber, basic.dwBuildNumber);
  EXPECT_EQ(ex.dwPlatformId, basic.dwPlatformId);
  EXPECT_EQ(std::u16string(ex.szCSDVersion), std::u16string(basic.szCSDVersion));
  // A workstation, a domain controller or a server.
  EXPECT_GE(ex.wProductType, 1);
  EXPECT_LE(ex.wProductType, 3);
  // The service pack number matches its text: "Service Pack <major>" or none.
  const std::u16string csd(ex.szCSDVersion);
  if (csd.empty()) {
    EXPECT_EQ(ex.wServicePackMajor, 0);
  } else {
    EXPECT_EQ(csd, u"Service Pack " + std::u16string(1, char16_t(u'0' + ex.wServicePackMajor)));
  }

  platform::TOSVersionInfoEx asBasic;
  ASSERT_TRUE(this->GetVersionEx(asBasic, sizeof(platform::TOSVersionInfo)));
  EXPECT_EQ(asBasic.dwMajorVersion, basic.dwMajorVersion);
  EXPECT_EQ(asBasic.dwBuildNumber, basic.dwBuildNumber);
  EXPECT_EQ(asBasic.wServicePackMajor, 0) << "beyond the basic record nothing is filled";
  EXPECT_EQ(asBasic.wProductType, 0);

  platform::TOSVersionInfoEx wrong;
  EXPECT_FALSE(this->GetVersionEx(wrong, 0));
  EXPECT_FALSE(this->GetVersionEx(wrong, sizeof(wrong) - 1));
  EXPECT_EQ(wrong.dwMajorVersion, 0u);
}

// Three bits of condition for each type, the suite name's at bit 18; other conditions stay.
TYPED_TEST_P(OSVersionConformance, TheConditionMaskCarriesEachConditionInItsOwnBits) {
  const struct Case {
    uint64_t mask;
    uint32_t type;
    uint8_t condition;
    uint64_t result;
  } cases[] = {
      {0, platform::VER_SUITENAME_TYPE, platform::VER_AND_CONDITION, uint64_t{6} << 18},
      {0, platform::VER_SUITENAME_TYPE, 7, uint64_t{7} << 18},
      {0, 0x02, 3, uint64_t{3} << 3},  // VER_MAJORVERSION, VER_GREATER_EQUAL
      {0, 0x01, 1, 1},                 // VER_MINORVERSION, VER_EQUAL
      {uint64_t{3} << 3, platform::VER_SUITENAME_TYPE, platform::VER_AND_CONDITION,
       (uint64_t{3} << 3) | (uint64_t{6} << 18)},
      {uint64_t{1} << 60, 0x02, 1, (uint64_t{1} << 60) | (uint64_t{1} << 3)},
      {0x1234, 0, 3, 0x1234},                             // no type
      {0x1234, platform::VER_SUITENAME_TYPE, 0, 0x1234},  // no condition
  };
  for (const auto& c : cases) {
    EXPECT_EQ(this->ConditionMask(c.mask, c.type, c.condition), c.result)
        << std::hex << c.mask << " " << c.type << " " << int(c.condition);
  }
}

// The suites the system reports are the ones it verifies: all of them together with "and", and
// not the personal suite of a home edition, which a test system does not run.
TYPED_TEST_P(OSVersionConformance, TheSuitesVerifiedAreTheSuitesReported) {
  platform::TOSVersionInfoEx ex;
  ASSERT_TRUE(this->GetVersionEx(ex, sizeof(ex)));
  EXPECT_EQ(ex.wSuiteMask & platform::VER_SUITE_PERSONAL_BIT, 0);
  EXPECT_TRUE(this->VerifySuites(ex.wSuiteMask, platform::VER_AND_CONDITION));
  EXPECT_FALSE(this->VerifySuites(platform::VER_SUITE_PERSONAL_BIT, platform::VER_AND_CONDITION));
  EXPECT_FALSE(this->VerifySuites(ex.wSuiteMask | platform::VER_SUITE_PERSONAL_BIT,
                                  platform::VER_AND_CONDITION));
}

// A 64-bit system runs the shipped 32-bit program under WOW64.
TYPED_TEST_P(OSVersionConformance, IsWow64ProcessAnswersWhetherTheSystemIsSixtyFourBit) {
  bool wow64 = !this->world.SixtyFourBit();
  ASSERT_TRUE(this->Versions().CallIsWow64Process(this->world.Proc("IsWow64Process"), wow64));
  EXPECT_EQ(wow64, this->world.SixtyFourBit());
}

REGISTER_TYPED_TEST_SUITE_P(OSVersionConformance, TheBasicRecordIsFilledOnlyWhenItsSizeIsRight,
                            TheExtendedRecordAgreesWithTheBasicOne,
                            TheConditionMaskCarriesEachConditionInItsOwnBits,
                            TheSuitesVerifiedAreTheSuitesReported,
                            IsWow64ProcessAnswersWhetherTheSystemIsSixtyFourBit);

}  // namespace conformance
