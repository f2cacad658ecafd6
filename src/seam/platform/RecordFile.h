// The Linux build's log: a file that each run appends its record to, also runs on other machines
// at the same moment when the file lies on a share.
#pragma once

#include <memory>
#include <string_view>

#include "base/ssText.h"

namespace platform {

class IRecordFile {
 public:
  virtual ~IRecordFile() = default;
  // Appends the record where the file ends, whole, and makes it durable: 0, or the system's
  // error number (errno) that stopped it.
  virtual int Append(std::string_view record) = 0;
  // Lets go of the file without closing it (a child process that closed it already).
  virtual void Forget() = 0;
};

struct TOpenedRecordFile {
  std::unique_ptr<IRecordFile> File;  // null when it could not be opened
  int Error = 0;                      // why not (errno)
  bool NotAFile = false;              // the name names something else than a file
};

// Opens the Unix path `path` to append records to, making the file when missing; a link at the
// name is not followed, and a FIFO there neither waits for a reader nor takes the records.
TOpenedRecordFile OpenRecordFile(StringView path);

}  // namespace platform
