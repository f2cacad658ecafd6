// Runs a shell command and collects its standard output (POSIX only).
#pragma once

#include <stdio.h>

#include <functional>
#include <string>

namespace testsupport {

// The command's exit status as pclose gives it (-1 when it cannot be started); its standard
// output in `out`. Wine itself now and then dies as a program starts or ends, so a caller whose
// command can be repeated without harm asks for more than one attempt: a failed run is tried
// again, after `before` has put back what it changed.
inline int RunCommand(const std::string& command, std::string& out, int attempts = 1,
                      const std::function<void()>& before = {}) {
  int status = -1;
  for (int attempt = 0; attempt < attempts && status != 0; ++attempt) {
    if (before) before();
    out.clear();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) break;
    char chunk[4096];
    size_t n;
    while ((n = ::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    status = ::pclose(pipe);
  }
  return status;
}

}  // namespace testsupport
