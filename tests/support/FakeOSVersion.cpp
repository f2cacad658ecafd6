/*
 * Plays the operating system's version interface from values a test scripts beforehand. The setup
 * methods only store state and return the object, so they can be chained in whatever order. The
 * version queries build their answer through Filled when they are called, so a change made between
 * two queries shows in the second. The Call... methods log the function name and address before
 * they decide on success, so refused calls are in the log too, while QueryVersion logs nothing.
 */
#include "support/FakeOSVersion.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

FakeOSVersion& FakeOSVersion::Report(uint32_t platformId, uint32_t major, uint32_t minor,
                                     uint32_t build, StringView csdVersion) {
  FVersion.dwPlatformId = platformId;
  FVersion.dwMajorVersion = major;
  FVersion.dwMinorVersion = minor;
  FVersion.dwBuildNumber = build;
  // Clearing the array first also supplies the terminator, since copy_n writes none, and removes
  // the rest of a longer text from an earlier Report.
  std::fill(std::begin(FVersion.szCSDVersion), std::end(FVersion.szCSDVersion), u'\0');
  std::copy_n(csdVersion.begin(), std::min<size_t>(csdVersion.size(), 127), FVersion.szCSDVersion);
  return *this;
}

FakeOSVersion& FakeOSVersion::ServicePack(uint16_t major, uint16_t minor) {
  FVersion.wServicePackMajor = major;
  FVersion.wServicePackMinor = minor;
  return *this;
}

FakeOSVersion& FakeOSVersion::FailQueries() {
  FFails = true;
  return *this;
}

FakeOSVersion& FakeOSVersion::Suites(uint16_t mask) {
  FSuites = mask;
  return *this;
}

FakeOSVersion& FakeOSVersion::ThrowOnVerify() {
  FThrowOnVerify = true;
  return *this;
}

FakeOSVersion& FakeOSVersion::Wow64(std::optional<bool> answer) {
  FWow64 = answer;
  return *this;
}

platform::TOSVersionInfoEx FakeOSVersion::Filled(uint32_t size) const {
  // Works on a copy, so the caller's size never ends up in the scripted record.
  platform::TOSVersionInfoEx info = FVersion;
  info.dwOSVersionInfoSize = size;
  info.wSuiteMask = FSuites;
  return info;
}

bool FakeOSVersion::QueryVersion(platform::TOSVersionInfo& info) {
  if (FFails || info.dwOSVersionInfoSize != sizeof(info)) return false;
  const platform::TOSVersionInfoEx filled = Filled(sizeof(info));
  // Relies on the basic record having the same layout as the start of the extended one.
  std::memcpy(&info, &filled, sizeof(info));
  return true;
}

bool FakeOSVersion::CallGetVersionEx(platform::LibProc getVersionEx,
                                     platform::TOSVersionInfoEx& info) {
  FCalls.push_back({"GetVersionExW", getVersionEx});
  // The extended record, or its basic part alone when sized as the basic record.
  const uint32_t size = info.dwOSVersionInfoSize;
  if (FFails || (size != sizeof(info) && size != sizeof(platform::TOSVersionInfo))) return false;
  const platform::TOSVersionInfoEx filled = Filled(size);
  // Copies just the bytes the caller declared: with the basic size, the service pack, suite and
  // product type fields of info keep their values.
  std::memcpy(&info, &filled, size);
  return true;
}

uint64_t FakeOSVersion::CallVerSetConditionMask(platform::LibProc verSetConditionMask,
                                                uint64_t conditionMask, uint32_t typeMask,
                                                uint8_t condition) {
  FCalls.push_back({"VerSetConditionMask", verSetConditionMask});
  // Three bits of condition per type bit, as the system keeps them.
  for (int bit = 7; bit >= 0; --bit) {
    // Counts down, so the highest set type bit alone gets the condition: type mask 0x41 with
    // condition 6 stores 6 << 18 for bit 6 and nothing for bit 0. The bits are OR-ed in, so a
    // second condition for the same type merges with the first.
    if (typeMask & (1u << bit)) {
      return conditionMask | (static_cast<uint64_t>(condition & 7) << (3 * bit));
    }
  }
  return conditionMask;
}

bool FakeOSVersion::CallVerifyVersionInfo(platform::LibProc verifyVersionInfo,
                                          platform::TOSVersionInfoEx& info, uint32_t typeMask,
                                          uint64_t conditionMask) {
  FCalls.push_back({"VerifyVersionInfoW", verifyVersionInfo});
  // Stored before the throw below, so a test can inspect the request even when the call throws.
  FVerifiedSuiteMask = info.wSuiteMask;
  FVerifiedTypeMask = typeMask;
  FVerifiedConditionMask = conditionMask;
  if (FThrowOnVerify) throw std::runtime_error("VerifyVersionInfoW failed");
  // Only the suite test with "and": every suite asked for must be present.
  const uint64_t suiteCondition = (conditionMask >> 18) & 7;
  // Bits 18 to 20 are where CallVerSetConditionMask puts the condition for type bit 6 (3 * 6 =
  // 18). With suites 0x0300 present, asking for 0x0200 succeeds and asking for 0x0600 fails.
  return typeMask == platform::VER_SUITENAME_TYPE &&
         suiteCondition == platform::VER_AND_CONDITION &&
         (FSuites & info.wSuiteMask) == info.wSuiteMask;
}

bool FakeOSVersion::CallIsWow64Process(platform::LibProc isWow64Process, bool& wow64) {
  FCalls.push_back({"IsWow64Process", isWow64Process});
  // An empty optional is a failed call and leaves wow64 alone; a stored false is a successful call
  // that answers "no".
  if (!FWow64) return false;
  wow64 = *FWow64;
  return true;
}
