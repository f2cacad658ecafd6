// The Windows turn between runs with a wait of the caller's choosing, for the tests; the tool uses
// IRunLock::Native, which waits kRunTurnWait.
#pragma once

#include <chrono>
#include <memory>

#include "platform/RunLock.h"

namespace platform::win32 {

std::unique_ptr<IRunLock> NewRunLock(std::chrono::milliseconds wait);

}  // namespace platform::win32
