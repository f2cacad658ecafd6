// Prints every answer of every drive letter A to Z, through the volume service and through the
// drive units, one "<letter>: <name>=<value>" line each, then the letters each kind of drive walk
// visits. The Linux build answers from the Wine prefix, the Windows build from the system it runs
// on (Wine, in the drive parity test); the two outputs are compared line by line.
//
//   drive_probe              every letter, then the walks
//   drive_probe label X: T   sets the label of X: to T first (then everything as above)
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/ssExcept.h"
#include "drives/ssDrive.h"
#include "platform/ErrorState.h"
#include "platform/Seam.h"
#include "platform/Volumes.h"

namespace {

platform::IVolumes& Volumes() {
  return platform::Get<platform::IVolumes>();
}
platform::IErrorState& ErrorState() {
  return platform::Get<platform::IErrorState>();
}

std::string Utf8(StringView text) {
  // Control characters are shown as \xNN so that every answer stays on its line.
  std::string out;
  for (const char c : StringToUtf8(text)) {
    // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
    // negative there and be escaped as control characters. A tab becomes \x09.
    if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void Line(char letter, const char* name, const std::string& value) {
  std::printf("%c: %s=%s\n", letter, name, value.c_str());
}

std::string Number(uint64_t value) {
  return std::to_string(value);
}

// Pads to eight digits, so 0x1A2B prints as 00001A2B and equal values give equal text.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08" PRIX32, value);
  return text;
}

std::string Flag(bool value) {
  return value ? "1" : "0";
}

// Reads the shared error state, so it must be called right after the failed call, before another
// call can change the code.
std::string Failed() {
  return "fail " + Number(ErrorState().LastError());
}

// Asks the volume service directly, without the drive classes. The letter must be A to Z, since it
// also selects a bit of the drive mask.
void ProbeSeam(char letter) {
  platform::IVolumes& volumes = Volumes();
  // The calls take two forms of the name: the root, such as C:\, and the bare device, C:, cut from
  // its first two characters.
  const String root = String(1, static_cast<char16_t>(letter)) + u":\\";
  const String device = root.substr(0, 2);
  // Bit 0 stands for A, so C is tested by shifting the mask right by 2.
  Line(letter, "mask", Flag((volumes.LogicalDrives() >> (letter - 'A') & 1u) != 0));
  Line(letter, "type", Number(volumes.DriveType(root)));

  platform::TVolumeInformation info;
  // Cleared first so that a failure that sets no code prints 0 and not a code left by an earlier
  // call.
  ErrorState().SetLastError(0);
  if (volumes.VolumeInformation(root, info)) {
    Line(letter, "label", "\"" + Utf8(info.VolumeName) + "\"");
    Line(letter, "serial", Hex(info.SerialNumber));
    Line(letter, "maxcomponent", Number(info.MaxComponentLength));
    Line(letter, "fsflags", Hex(info.FileSystemFlags));
    Line(letter, "fsname", "\"" + Utf8(info.FileSystemName) + "\"");
  } else {
    Line(letter, "volume", Failed());
  }

  uint64_t available = 0, total = 0, totalFree = 0;
  // The entry is tested first, so the call is not made through one that is unset.
  if (GetDiskFreeSpaceExEntry &&
      volumes.CallGetDiskFreeSpaceEx(GetDiskFreeSpaceExEntry, root, available, total, totalFree)) {
    Line(letter, "spaceex.free", Number(available));
    Line(letter, "spaceex.total", Number(total));
    Line(letter, "spaceex.totalfree", Number(totalFree));
  } else {
    Line(letter, "spaceex", Failed());
  }
  uint32_t spc = 0, bps = 0, freeClusters = 0, totalClusters = 0;
  if (volumes.DiskFreeSpace(root, spc, bps, freeClusters, totalClusters)) {
    // Both factors are printed, not their product: 8 and 512 give 8x512, which differs from
    // 4x1024.
    Line(letter, "space.cluster", Number(spc) + "x" + Number(bps));
    Line(letter, "space.freeclusters", Number(freeClusters));
    Line(letter, "space.totalclusters", Number(totalClusters));
  } else {
    Line(letter, "space", Failed());
  }

  String target;
  Line(letter, "dosdevice",
       volumes.QueryDeviceTarget(device, target) ? "\"" + Utf8(target) + "\"" : Failed());
  String remote;
  // This call returns its error code itself, so the code is printed directly and the name only
  // when it is 0.
  const uint32_t net = volumes.NetConnection(device, remote);
  Line(letter, "netconnection", Number(net) + (net == 0 ? " \"" + Utf8(remote) + "\"" : ""));
}

// The same drive object serves one letter after another, so the letter must be set before any
// question is asked.
void ProbeUnits(char letter, TssDrive& drive) {
  drive.SetDriveLetter(static_cast<char16_t>(letter));
  Line(letter, "drive.type", std::to_string(drive.DriveType()));
  // One digit for each question, in the order given by the line's name: a drive that is only fixed
  // and local prints 001001000.
  const std::string kinds = Flag(drive.IsCDROM()) + Flag(drive.IsDVDRAM()) + Flag(drive.IsFixed()) +
                            Flag(drive.IsRemovable()) + Flag(drive.IsRemote()) +
                            Flag(drive.IsLocal()) + Flag(drive.IsRamdisk()) +
                            Flag(drive.IsMODisk()) + Flag(drive.IsFloppy());
  Line(letter, "drive.cdrom-dvdram-fixed-removable-remote-local-ramdisk-mo-floppy", kinds);
  Line(letter, "drive.fs",
       "\"" + Utf8(drive.FileSystemName()) + "\"" + " fat16=" + Flag(drive.IsFAT16()) +
           " fat32=" + Flag(drive.IsFAT32()) + " ntfs=" + Flag(drive.IsNTFS()) +
           " hpfs=" + Flag(drive.IsHPFS()));
  Line(letter, "drive.exist", Flag(drive.IsExist()));
  Line(letter, "drive.label", "\"" + Utf8(drive.VolumeLabel()) + "\"");
  Line(letter, "drive.maxnamelength", std::to_string(drive.MaxNameLength()));
  Line(letter, "drive.unc", "\"" + Utf8(drive.UNC()) + "\"");
  Line(letter, "drive.empty", Flag(drive.IsEmpty()));
  drive.SetWriteCheck(false);
  // Kept in a variable so that IsReady has finished before Error is read; within one expression
  // the two calls could run in either order.
  const bool ready = drive.IsReady();
  Line(letter, "drive.ready", Flag(ready) + " error=" + std::to_string(drive.Error()));
  Line(letter, "drive.mediaok", Flag(drive.IsMediaOK()));
  Line(letter, "drive.totalspace", std::to_string(drive.TotalSpace()));
  Line(letter, "drive.freespace", std::to_string(drive.FreeSpace()));
  // Readiness is asked a second time with the write check on, so a medium that can be read but not
  // written shows up as a difference between the two lines.
  drive.SetWriteCheck(true);
  const bool writable = drive.IsReady();
  Line(letter, "drive.writable", Flag(writable) + " error=" + std::to_string(drive.Error()));
  // Asked again so that a change in the answer after the write check becomes visible.
  Line(letter, "drive.emptyafterwritecheck", Flag(drive.IsEmpty()));
}

// Prints eight lines, one for each of the four kinds without and with floppies.
void ProbeWalks() {
  static constexpr std::pair<TDriveWalkKind, const char*> kKinds[] = {{dwAllDrives, "all"},
                                                                      {dwLocalDrives, "local"},
                                                                      {dwRemoteDrives, "remote"},
                                                                      {dwFixedDrives, "fixed"}};
  for (const auto& [kind, name] : kKinds) {
    for (const bool floppy : {false, true}) {
      // A new walk for each combination, so no setting or callback carries over.
      TssDriveWalk walk(nullptr);
      walk.SetDriveKind(kind);
      walk.SetIncludeFloppy(floppy);
      std::string visited;
      // Collects the drives in the order they are visited; the callback holds visited by reference
      // and runs during Execute.
      walk.SetOnFoundDrive([&visited](TssDrive* drv) { visited += Utf8(drv->DriveString()); });
      walk.Execute();
      std::printf("walk %s floppy=%d: %s\n", name, floppy ? 1 : 0, visited.c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Needs exactly the word label, a drive and a text; with other arguments the label is left
    // alone and the probe runs as usual.
    if (argc == 4 && std::strcmp(argv[1], "label") == 0) {
      const bool set = Volumes().SetLabel(Utf8ToString(argv[2]), Utf8ToString(argv[3]));
      // The text from Failed is a temporary that lives until printf returns, so its pointer stays
      // valid for the call.
      std::printf("setlabel %s=%s\n", argv[2], set ? "1" : Failed().c_str());
    }
    TssDrive drive(nullptr);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      ProbeSeam(letter);
      ProbeUnits(letter, drive);
    }
    ProbeWalks();
  } catch (const Exception& e) {
    // Goes to standard output with the answers, so an exception also shows in the comparison; the
    // exit status becomes 1.
    std::printf("exception %s\n", Utf8(e.Message()).c_str());
    return 1;
  }
  return 0;
}
