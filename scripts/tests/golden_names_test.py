#!/usr/bin/env python3
"""Checks that no two test folders name a golden alike.

A golden's actual and difference images are written under the golden's name
(<name>.actual.png, <name>.diff.png) into the test output folder, which is
shared when TOOLKIT_TEST_OUT names one folder or when test programs run outside
ctest; two tests with the same golden name then overwrite (and, on passing,
delete) each other's images. Two things are checked: the committed goldens
(testdata/<name>.png beside the tests, which also covers names built at run
time from tables), and the string literals given to MatchesGolden or
matchesGolden (which also covers a golden not committed yet, and the literal
start of a name built at run time).
"""
import os
import re
import sys
import tempfile
import unittest

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
SKIPPED = {"build", ".cache", ".git", "node_modules"}
# The first string literal among the arguments of a golden comparison.
CALL = re.compile(r'\b[Mm]atchesGolden\(\s*(?:[^;"]*?,\s*)?"([^"\n]+)"')


def golden_names(root):
    """{name: {folder, ...}} for the literal golden names of every C++ source under root."""
    found = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIPPED]
        for name in files:
            if not name.endswith((".cc", ".h")):
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as source:
                text = source.read()
            for match in CALL.finditer(text):
                found.setdefault(match.group(1), set()).add(os.path.relpath(folder, root))
    return found


def golden_files(root):
    """{name: {folder, ...}} for every testdata/<name>.png under root."""
    found = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIPPED]
        if os.path.basename(folder) != "testdata":
            continue
        for name in files:
            if name.endswith(".png"):
                found.setdefault(name[:-len(".png")], set()).add(os.path.relpath(folder, root))
    return found


def shared(found):
    return {name: sorted(folders) for name, folders in found.items() if len(folders) > 1}


def shared_names(root):
    return shared(golden_names(root))


def shared_files(root):
    return shared(golden_files(root))


class Scanner(unittest.TestCase):
    def write(self, root, path, text):
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as out:
            out.write(text)

    def test_finds_a_name_two_folders_share(self):
        with tempfile.TemporaryDirectory() as root:
            self.write(root, "a/tests/a_test.cc",
                       'EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "screen", 2));\n'
                       'EXPECT_TRUE(matchesGolden("only_a"));\n')
            self.write(root, "b/tests/b_test.cc",
                       'EXPECT_TRUE(matchesGolden("screen", 2.0));\n'
                       'EXPECT_TRUE(testing::MatchesGolden(Image(1, 1), "only_b", 0));\n')
            self.write(root, "build/x/c_test.cc", 'matchesGolden("screen");\n')
            self.assertEqual(shared_names(root), {"screen": ["a/tests", "b/tests"]})

    def test_one_folder_may_compare_with_a_golden_twice(self):
        with tempfile.TemporaryDirectory() as root:
            self.write(root, "a/tests/a_test.cc", 'matchesGolden("map");\nmatchesGolden("map");\n')
            self.write(root, "a/tests/b_test.cc", 'MatchesGolden(image, "map", 2);\n')
            self.assertEqual(shared_names(root), {})

    def test_finds_a_golden_file_two_folders_share(self):
        with tempfile.TemporaryDirectory() as root:
            for path in ("a/tests/testdata/screen_light.png", "b/tests/testdata/screen_light.png",
                         "a/tests/testdata/only_a.png", "b/tests/testdata/notes.txt", "b/tests/notes.txt",
                         "build/x/testdata/screen_light.png"):
                self.write(root, path, "")
            self.assertEqual(shared_files(root), {"screen_light": ["a/tests/testdata", "b/tests/testdata"]})


class Tree(unittest.TestCase):
    def test_every_golden_name_belongs_to_one_test_folder(self):
        self.assertEqual(shared_names(ROOT), {})

    def test_every_committed_golden_belongs_to_one_test_folder(self):
        self.assertEqual(shared_files(ROOT), {})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
