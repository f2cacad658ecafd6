// Version queries for unit tests: a scripted system version, the system's suite mask and its
// 64-bit answer, and a log of every call made through an address looked up in a library.
//
//   FakeOSVersion versions;
//   versions.Report(platform::VER_PLATFORM_WIN32_NT_ID, 6, 1, 7601, u"Service Pack 1");
//   platform::ScopedService<platform::IOSVersion> use(versions);
//
// Like the system, the version calls fill a record only when its size field names its size (the
// extended call also takes the basic record's size and fills that part). The system is a
// workstation (product type 1).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/OSVersion.h"

class FakeOSVersion final : public platform::IOSVersion {
 public:
  FakeOSVersion& Report(uint32_t platformId, uint32_t major, uint32_t minor, uint32_t build = 0,
                        StringView csdVersion = u"");
  FakeOSVersion& ServicePack(uint16_t major, uint16_t minor);
  // Every version query fails and leaves the record as it was.
  FakeOSVersion& FailQueries();
  // The suites the system has, which VerifyVersionInfoW tests against.
  FakeOSVersion& Suites(uint16_t mask);
  FakeOSVersion& ThrowOnVerify();
  // The IsWow64Process answer; empty makes the call fail.
  FakeOSVersion& Wow64(std::optional<bool> answer);

  struct Call {
    std::string function;
    platform::LibProc proc;
  };
  const std::vector<Call>& Calls() const { return FCalls; }
  // What the last VerifyVersionInfoW call was asked.
  uint16_t VerifiedSuiteMask() const { return FVerifiedSuiteMask; }
  uint32_t VerifiedTypeMask() const { return FVerifiedTypeMask; }
  uint64_t VerifiedConditionMask() const { return FVerifiedConditionMask; }

  bool QueryVersion(platform::TOSVersionInfo& info) override;
  bool CallGetVersionEx(platform::LibProc getVersionEx, platform::TOSVersionInfoEx& info) override;
  uint64_t CallVerSetConditionMask(platform::LibProc verSetConditionMask, uint64_t conditionMask,
                                   uint32_t typeMask, uint8_t condition) override;
  bool CallVerifyVersionInfo(platform::LibProc verifyVersionInfo, platform::TOSVersionInfoEx& info,
                             uint32_t typeMask, uint64_t conditionMask) override;
  bool CallIsWow64Process(platform::LibProc isWow64Process, bool& wow64) override;

 private:
  static platform::TOSVersionInfoEx Workstation() {
    platform::TOSVersionInfoEx info{};
    info.wProductType = 1;
    return info;
  }
  platform::TOSVersionInfoEx Filled(uint32_t size) const;

  platform::TOSVersionInfoEx FVersion = Workstation();
  bool FFails = false;
  uint16_t FSuites = 0;
  bool FThrowOnVerify = false;
  std::optional<bool> FWow64 = false;
  std::vector<Call> FCalls;
  uint16_t FVerifiedSuiteMask = 0;
  uint32_t FVerifiedTypeMask = 0;
  uint64_t FVerifiedConditionMask = 0;
};
