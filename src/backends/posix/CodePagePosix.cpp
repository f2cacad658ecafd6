// The ANSI code page of the Wine prefix's Windows environment: code page 932, the code page of the
// Japanese Windows environments this tool repairs.
#include "portable/CodePage932.h"

namespace platform {

ICodePage& ICodePage::Native() {
  return CodePage932();
}

}  // namespace platform
