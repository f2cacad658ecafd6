#!/usr/bin/env bash
# One GoogleTest case's result in its program's last run (tests/support/gtest_run.py wrote it):
# passes, fails with the case's messages, or is skipped (77) with its reason.
#   gtest_case.sh RESULTS_DIR FILE_NAME
results="$1" case="$2"
if [ -e "$results/$case.failed" ]; then
  cat "$results/$case.failed"
  exit 1
elif [ -e "$results/$case.skipped" ]; then
  cat "$results/$case.skipped"
  exit 77
elif [ -e "$results/$case.passed" ]; then
  exit 0
elif [ -e "$results/.skipped" ]; then
  cat "$results/.skipped"
  exit 77
fi
echo "not run: the program's last run did not report this case (see the run's output)"
exit 1
