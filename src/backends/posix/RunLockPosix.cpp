// Runs of the Linux tool need no turns: each write works on its file as it is at that moment and
// replaces it whole, and a file another run replaced meanwhile gets the repair on what it holds
// then (ProfileFiles). Two runs started together each end with every file whole.
#include "platform/RunLock.h"

namespace platform {
namespace {

class PosixRunLock final : public IRunLock {
 public:
  TRunTurn Acquire() override { return TRunTurn::Held; }
  void Release() override {}
};

}  // namespace

IRunLock& IRunLock::Native() {
  static PosixRunLock instance;
  return instance;
}

}  // namespace platform
