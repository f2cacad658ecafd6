// The Windows conversion of the ANSI code page against the conformance suite; the tests run with
// a Japanese locale, whose ANSI code page is 932.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/CodePageConformance.h"

namespace {

class Win32CodePageWorld {
 public:
  Win32CodePageWorld() { EXPECT_EQ(GetACP(), 932u) << "the tests need a Japanese locale"; }

  platform::ICodePage& CodePage() { return platform::ICodePage::Native(); }
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, CodePageConformance, Win32CodePageWorld);
}  // namespace conformance
