#!/usr/bin/python3
"""Runs a GoogleTest program once and keeps each case's result for CTest (cmake/GTestCases.cmake).

  gtest_run.py [--windows] RESULTS_DIR REPORT_XML -- COMMAND...
      runs COMMAND (with --windows: a Windows program under Wine) with its XML report in
      REPORT_XML and writes, for every case, a file in RESULTS_DIR named after it ('/' written as
      '%') with '.result' added. Its first line is the outcome: "passed", "failed" (the case's
      failure messages follow), "skipped: <reason>", or, for a listed case the run did not
      report, "not run: ...". Each case's CTest test prints its file and passes on "passed"
      alone (GTestList.cmake). Exits 0 when the program reported every case it ran and ended as
      GoogleTest ends (0, or 1 when cases failed: those cases fail on their own); 77 when the
      program skipped itself; else the program's status.
  gtest_run.py --list LIST_FILE PROGRAM -- COMMAND...
      writes the names of the cases of PROGRAM, which COMMAND runs, to LIST_FILE, one a line;
      when COMMAND starts PROGRAM through an emulator, only if LIST_FILE is older than PROGRAM.
"""
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

SKIPPED = 77


def split_args(argv):
    if "--" not in argv:
        sys.exit(__doc__)
    at = argv.index("--")
    return argv[:at], argv[at + 1:]


def list_cases(list_file, program, command):
    # A program under an emulator (Wine) takes seconds to list its cases; a native one, whose
    # cases may come from fixture folders that change without it, is asked every time.
    emulated = command[0] != program
    if (emulated and os.path.exists(list_file) and
            os.path.getmtime(list_file) >= os.path.getmtime(program)):
        return 0
    done = subprocess.run(command + ["--gtest_list_tests"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, check=False)
    if done.returncode != 0:
        return done.returncode
    cases, suite = [], None
    for line in done.stdout.decode("utf-8", "replace").splitlines():
        name = line.split("#", 1)[0].strip()
        if not name:
            continue
        if not line.startswith(" "):
            suite = name.rstrip(".")
        elif suite:
            cases.append(f"{suite}.{name}")
    os.makedirs(os.path.dirname(list_file), exist_ok=True)
    temporary = list_file + ".new"
    with open(temporary, "w", encoding="utf-8") as out:
        out.writelines(case + "\n" for case in cases)
    os.replace(temporary, list_file)
    return 0


def write_result(results, case, text):
    path = os.path.join(results, case.replace("/", "%") + ".result")
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def listed_cases(results):
    """The cases the program listed when CTest started (GTestList.cmake keeps them beside)."""
    try:
        with open(results + ".cases", encoding="utf-8") as listed:
            return [line.strip() for line in listed if line.strip()]
    except OSError:
        return []


def run(results, report, command, windows):
    shutil.rmtree(results, ignore_errors=True)
    os.makedirs(results)
    os.makedirs(os.path.dirname(report), exist_ok=True)
    if os.path.exists(report):
        os.remove(report)
    cases = listed_cases(results)
    # Every case fails until the run reports it.
    for case in cases:
        write_result(results, case, "not run: the program's last run did not report this case "
                                    "(see the run's output)\n")
    sys.stdout.flush()
    # A Windows program under Wine reaches this machine's files through drive Z:.
    named = "Z:" + report.replace("/", "\\") if windows else report
    status = subprocess.run(command + [f"--gtest_output=xml:{named}"], check=False).returncode
    if status == SKIPPED and not os.path.exists(report):
        for case in cases:
            write_result(results, case, "skipped: the program skipped all its cases\n")
        return SKIPPED
    try:
        tree = ElementTree.parse(report)
    except (OSError, ElementTree.ParseError) as error:
        print(f"gtest_run: the program ended with status {status} before its report was "
              f"complete ({error})", file=sys.stderr)
        return status or 1
    for case in tree.iter("testcase"):
        name = f"{case.get('classname')}.{case.get('name')}"
        failures = case.findall("failure") + case.findall("error")
        if failures:
            write_result(results, name, "failed\n" + "\n".join(
                f.get("message") or f.text or "" for f in failures) + "\n")
        elif case.get("result") == "skipped" or case.get("status") == "notrun":
            skipped = case.find("skipped")
            reason = skipped.get("message") if skipped is not None else None
            write_result(results, name, f"skipped: {reason or 'skipped'}\n")
        else:
            write_result(results, name, "passed\n")
    if status not in (0, 1):
        print(f"gtest_run: the program ended with status {status}", file=sys.stderr)
        return status
    return 0


def main(argv):
    options, command = split_args(argv[1:])
    if not command:
        sys.exit(__doc__)
    if options[:1] == ["--list"] and len(options) == 3:
        return list_cases(options[1], options[2], command)
    windows = options[:1] == ["--windows"]
    if windows:
        options = options[1:]
    if len(options) == 2:
        return run(options[0], options[1], command, windows)
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
