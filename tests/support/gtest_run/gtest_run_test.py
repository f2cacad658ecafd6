#!/usr/bin/env python3
"""The runner that reports each GoogleTest case from one run of its program (tests/support/
gtest_run.py and gtest_case.sh) against a program whose outcomes are known: a failing case must
fail with its message, a skipped one be skipped, a passing one pass, and a crash must fail the
run and every case it did not report.

  gtest_run_test.py SAMPLE_PROGRAM WORK_DIR
"""
import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUN = os.path.join(HERE, "..", "gtest_run.py")
CASE = os.path.join(HERE, "..", "gtest_case.sh")
PROGRAM, WORK = sys.argv[1], sys.argv[2]


def runner(*args, env=None):
    return subprocess.run([sys.executable, RUN, *args], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, env=env, check=False)


def case(results, name):
    done = subprocess.run(["bash", CASE, results, name.replace("/", "%")],
                          stdout=subprocess.PIPE, check=False)
    return done.returncode, done.stdout.decode()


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
        env = dict(os.environ, DR4_SAMPLE_CRASH="1")
        done = runner(self.results, self.report, "--", PROGRAM, env=env)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(b"before its report was complete", done.stdout)
        status, output = case(self.results, "Sample.Passes")
        self.assertEqual(status, 1)
        self.assertIn("not run", output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
