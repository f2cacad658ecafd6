#!/usr/bin/python3
"""The runner that reports each GoogleTest case from one run of its program (tests/support/
gtest_run.py) against a program whose outcomes are known: a failing case must fail with its
message, a skipped one be skipped, a passing one pass, and a crash must fail the run and every
case it did not report. A case's outcome is read as CTest reads it (cmake/GTestList.cmake): the
first line of its result file.

  gtest_run_test.py SAMPLE_PROGRAM WORK_DIR
"""
import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUN = os.path.join(HERE, "..", "gtest_run.py")
PROGRAM, WORK = sys.argv[1], sys.argv[2]


def runner(*args, env=None):
    return subprocess.run([sys.executable, RUN, *args], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, env=env, check=False)


def case(results, name):
    """0 (passed), 77 (skipped) or 1 (failed, also without a result) and the result's text."""
    try:
        with open(os.path.join(results, name.replace("/", "%") + ".result"),
                  encoding="utf-8") as result:
            text = result.read()
    except FileNotFoundError:
        return 1, "not run: no result"
    if text.startswith("passed\n"):
        return 0, text
    return (77 if text.startswith("skipped") else 1), text


class GTestRunTest(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)
        self.results = os.path.join(WORK, "results")
        self.report = os.path.join(WORK, "report.xml")

    def test_lists_every_case_with_its_suite(self):
        cases = os.path.join(WORK, "list")
        self.assertEqual(runner("--list", cases, PROGRAM, "--", PROGRAM).returncode, 0)
        with open(cases, encoding="utf-8") as listed:
            self.assertEqual(listed.read().split(), [
                "Sample.Passes", "Sample.Fails", "Sample.IsSkipped", "Sample.CrashesWhenAsked",
                "Small/Numbers.AreOdd/0", "Small/Numbers.AreOdd/1"])

    def test_each_case_reports_its_own_outcome(self):
        self.assertEqual(runner(self.results, self.report, "--", PROGRAM).returncode, 0)
        expected = {
            "Sample.Passes": (0, None),
            "Sample.Fails": (1, "one is not two"),
            "Sample.IsSkipped": (77, "skipped for a reason"),
            "Small/Numbers.AreOdd/0": (0, None),
            "Small/Numbers.AreOdd/1": (1, "GetParam() % 2"),
            "Sample.NoSuchCase": (1, "not run"),
        }
        for name, (status, text) in expected.items():
            with self.subTest(name):
                got_status, output = case(self.results, name)
                self.assertEqual(got_status, status, output)
                if text:
                    self.assertIn(text, output)

    def test_a_crash_fails_the_run_and_leaves_its_cases_unreported(self):
        runner("--list", self.results + ".cases", PROGRAM, "--", PROGRAM)
        env = dict(os.environ, DR4_SAMPLE_CRASH="1")
        done = runner(self.results, self.report, "--", PROGRAM, env=env)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(b"before its report was complete", done.stdout)
        # Listed cases say why they failed.
        status, output = case(self.results, "Sample.Passes")
        self.assertEqual(status, 1)
        self.assertIn("did not report this case", output)

    def test_a_program_that_skips_itself_skips_every_listed_case(self):
        runner("--list", self.results + ".cases", PROGRAM, "--", PROGRAM)
        done = runner(self.results, self.report, "--", "sh", "-c", "exit 77")
        self.assertEqual(done.returncode, 77)
        for name in ("Sample.Passes", "Small/Numbers.AreOdd/1"):
            with self.subTest(name):
                self.assertEqual(case(self.results, name),
                                 (77, "skipped: the program skipped all its cases\n"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
