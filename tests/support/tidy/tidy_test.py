#!/usr/bin/python3
"""The keys under which scripts/tidy remembers a file found clean. A key that stays the same when
something the analysis reads has changed would let a finding through unseen: the quick key must
change with the content of every file the last compile read and with the compile command, and
there must be none where the build's record is stale or names a file that is gone.

  tidy_test.py
"""
import importlib.machinery
import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TIDY_PATH = os.path.join(HERE, "..", "..", "..", "scripts", "tidy")
_loader = importlib.machinery.SourceFileLoader("tidy", TIDY_PATH)
_spec = importlib.util.spec_from_loader("tidy", _loader)
tidy = importlib.util.module_from_spec(_spec)
_loader.exec_module(tidy)

NINJA_DEPS = """\
src/CMakeFiles/a.dir/a.cpp.o: #deps 3, deps mtime 1797512327060923669 (VALID)
    ../../src/a.cpp
    ../../src/a.h
    /usr/include/stdio.h

src/CMakeFiles/b.dir/b.cpp.o: #deps 2, deps mtime 1797512327060923669 (STALE)
    ../../src/b.cpp
    ../../src/b.h

src/CMakeFiles/c.dir/c.cpp.o: #deps 1, deps mtime 1797512327060923669 (VALID)
    ../../src/c.cpp

"""


class ParseDependenciesTest(unittest.TestCase):
    def test_valid_records_are_kept_with_every_file_and_stale_ones_dropped(self):
        deps = tidy.parse_dependencies(NINJA_DEPS)
        self.assertEqual(deps, {
            "src/CMakeFiles/a.dir/a.cpp.o": ["../../src/a.cpp", "../../src/a.h",
                                             "/usr/include/stdio.h"],
            "src/CMakeFiles/c.dir/c.cpp.o": ["../../src/c.cpp"],
        })

    def test_no_output_is_no_record(self):
        self.assertEqual(tidy.parse_dependencies(""), {})


class DependencyKeyTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.write("a.cpp", '#include "a.h"\nint f() { return g(); }\n')
        self.write("a.h", "inline int g() { return 1; }\n")
        self.entry = {"directory": self.root, "file": os.path.join(self.root, "a.cpp"),
                      "arguments": ["c++", "-O2", "-MD", "-MF", "a.o.d", "-o", "a.o", "-c",
                                    "a.cpp"]}
        self.deps = {"a.o": ["a.cpp", "a.h"]}

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, text):
        with open(os.path.join(self.root, name), "w", encoding="utf-8") as out:
            out.write(text)

    def key(self, entry=None, deps=None, common=b"checks"):
        return tidy.dependency_key(entry or self.entry, common,
                                   self.deps if deps is None else deps, tidy.ContentDigests())

    def test_the_same_files_give_the_same_key(self):
        first = self.key()
        self.assertIsNotNone(first)
        self.assertEqual(self.key(), first)

    def test_every_change_of_what_the_analysis_reads_changes_the_key(self):
        first = self.key()
        changes = {
            "a header's content": lambda: self.write("a.h", "inline int g() { return 0; }\n"),
            "the source's content": lambda: self.write("a.cpp", "int f() { return 2; }\n"),
        }
        for what, change in changes.items():
            with self.subTest(what):
                change()
                self.assertNotEqual(self.key(), first)
                first = self.key()
        flags = dict(self.entry, arguments=["c++", "-O0", "-o", "a.o", "-c", "a.cpp"])
        self.assertNotEqual(self.key(entry=flags), first, "the compile flags")
        self.assertNotEqual(self.key(common=b"other checks"), first, "the checks")

    def test_a_comment_changes_the_key(self):
        # NOLINT comments change what the analyser reports.
        first = self.key()
        self.write("a.h", "inline int g() { return 1; }  // NOLINT\n")
        self.assertNotEqual(self.key(), first)

    def test_no_key_without_a_record_or_with_a_file_gone(self):
        self.assertIsNone(self.key(deps={}))
        self.assertIsNone(self.key(deps={"other.o": ["a.cpp"]}))
        os.remove(os.path.join(self.root, "a.h"))
        self.assertIsNone(self.key())

    def test_the_quick_key_is_not_the_preprocessed_one(self):
        # Both kinds live in one cache folder: one kind's key must never answer for the other.
        quick = tidy.base_digest(b"dependencies\0", self.entry, b"checks").hexdigest()
        preprocessed = tidy.base_digest(b"preprocessed\0", self.entry, b"checks").hexdigest()
        self.assertNotEqual(quick, preprocessed)


class AnalysisSettingsTest(unittest.TestCase):
    """The settings part of every key: a folder's own .clang-tidy (a layer's naming rules) is read
    by the analysis as much as the project's, so a change to either must change it."""

    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.root = self.temp.name
        os.makedirs(os.path.join(self.root, "src", "layer"))
        self.write(".clang-tidy", "Checks: bugprone-*\n")
        self.write("src/layer/.clang-tidy", "InheritParentConfig: true\n")

    def tearDown(self):
        self.temp.cleanup()

    def write(self, name, text):
        with open(os.path.join(self.root, name), "w", encoding="utf-8") as f:
            f.write(text)

    def test_every_config_file_changes_the_settings(self):
        first = tidy.analysis_settings(self.root)
        changes = {
            "the project's checks": lambda: self.write(".clang-tidy", "Checks: performance-*\n"),
            "a layer's rules": lambda: self.write("src/layer/.clang-tidy", "Checks: readability-*\n"),
            "a new layer's file": lambda: (os.makedirs(os.path.join(self.root, "src", "new")),
                                          self.write("src/new/.clang-tidy", "x: 1\n")),
        }
        for what, change in changes.items():
            with self.subTest(what):
                change()
                now = tidy.analysis_settings(self.root)
                self.assertNotEqual(now, first)
                first = now

    def test_the_same_text_in_another_folder_is_other_settings(self):
        first = tidy.analysis_settings(self.root)
        os.rename(os.path.join(self.root, "src", "layer"), os.path.join(self.root, "src", "moved"))
        self.assertNotEqual(tidy.analysis_settings(self.root), first)


if __name__ == "__main__":
    unittest.main()
