// Arbitrary bytes as a system-information file: the records read from it and every text the
// catalogue takes from a record (fields up to their first NUL in the ANSI code page, trimmed,
// prefix marks, folder and extension of the command line, the version notation, whose only
// error is the conversion error of a year or month that is no number).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "appinfo/aaAppIf.h"
#include "base/ssExcept.h"
#include "sysinfo/aaVer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TSysinfoRecord> records(SysinfoRecordCapacity);
  const int32_t count = SysinfoRecordsFromBytes(data, size, records.data(), SysinfoRecordCapacity);
  if (count < 0 || count > SysinfoRecordCapacity ||
      static_cast<size_t>(count) != std::min<size_t>(size / sizeof(TSysinfoRecord), 180)) {
    __builtin_trap();
  }
  for (int32_t i = 0; i < count; ++i) {
    const TSysinfoRecord& record = records[static_cast<size_t>(i)];
    const String id = SysinfoField(record.id);
    if (id.size() > sizeof record.id) __builtin_trap();
    (void)SameTextAscii(TrimRight(id), u"DR4DD");
    (void)TrimRight(SysinfoField(record.name));
    const String chkname = TrimRight(SysinfoField(record.chkname));
    const String cmdline = StripPrefixMarks(TrimRight(SysinfoField(record.cmdline)));
    (void)ExtractFileDir(chkname);
    (void)ExtractFileExt(cmdline);
    (void)ExtractFileDir(cmdline);
    try {
      const auto version = TaaVersion::CreateFromVersionString(SysinfoField(record.ver));
      (void)version->VersionString();
    } catch (const EConvertError&) {
      // A version notation whose year or month is no number: the caller's conversion error.
    }
  }
  return 0;
}
