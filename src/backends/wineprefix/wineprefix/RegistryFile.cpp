#include "wineprefix/RegistryFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <mutex>

#include "unixio/SystemCalls.h"
#include "unixio/UnixFile.h"

namespace platform::posix {

SystemReg LoadSystemReg(const PrefixFile& file) {
  struct stat st {};
  const FileDescriptor fd = OpenPrefixFileToRead(file, st);
  if (!fd.valid()) return SystemReg();
  if (static_cast<std::uintmax_t>(st.st_size) > SystemReg::kMaxFileBytes)
    RaiseReadError(file.name, EFBIG);
  // A copy, so that open keys keep what they were opened in whatever happens to the file; read
  // into memory that nothing fills first, as a real prefix's file is megabytes.
  const size_t size = static_cast<size_t>(st.st_size);
  std::shared_ptr<char[]> text = std::make_shared_for_overwrite<char[]>(size);
  size_t got = 0;
  while (got < size) {
    const ssize_t n = Restarted([&] { return Sys().read(fd.get(), text.get() + got, size - got); });
    if (n < 0) RaiseReadError(file.name, errno);
    // A file that shrank meanwhile is read as far as it goes.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  const std::string_view view(text.get(), got);
  return SystemReg::Index(view, std::move(text));
}

std::shared_ptr<const SystemReg> CurrentSystemReg() {
  // Parsed again only when the file (or the prefix) has changed.
  static std::mutex lock;
  static std::shared_ptr<const SystemReg> cached;
  static std::filesystem::path cachedFile;
  static FileStamp cachedStamp;
  const PrefixFile file = PrefixFileOf("system.reg");
  const FileStamp stamp = StampOf(file.path);
  std::lock_guard<std::mutex> held(lock);
  if (!cached || file.path != cachedFile || !(stamp == cachedStamp)) {
    cached = std::make_shared<const SystemReg>(LoadSystemReg(file));
    cachedFile = file.path;
    cachedStamp = stamp;
  }
  return cached;
}

}  // namespace platform::posix
