#!/usr/bin/env python3
"""Checks that every setting the product reads has a line in the README's tables.

  settings_table_test.py <source dir>

A setting is a system property or an environment variable. Product code is every source of the
deliverables, the shared runtime and the platform stand-ins, outside their
tests/, testing/, bench/ and fuzz/ folders; comments are left out, so that an
example in a header comment is not a setting. What is checked:
  - every property name in product code is in the table of the README's
    "Settings" section: a string literal of the families the system uses
    ("persist.", "ro.", "dockui.", "vendor.camera.debug.", "log.tag"), which
    covers a name read in place, a named constant and a name a helper is
    given. A name ending in "." is the start of a family of names (an index or
    a tag follows); the table writes such a family with a placeholder after
    the point ("persist.dockui.url_handler.allow.N", "log.tag.<TAG>");
  - every read names its property in a way the first check sees: the first
    argument of a property getter (platform::properties::Get, Find, GetBool,
    GetInt; the camera library's GetAs<T>) is a literal, a named constant
    (kSomething), or one of the few helper parameters listed below, whose
    callers pass literals or constants;
  - every environment variable that product code reads (std::getenv,
    getenv, secure_getenv) is in the README's table of environment variables
    (the "Settings" section's table whose first column is "variable"; a row
    may name several): the getter's argument is a literal, or the variable of
    a range-for over a braced list of literals in the same file, whose
    literals are then the names read; any other argument is a read the check
    cannot see, and fails;
  - every environment variable that product code reads through a library is
    in that table too: library_environment.py, beside this check, lists the
    library calls that read environment variables (libc's local time and
    locale, ICU's default zone and locale, curl's proxies, fontconfig's
    configuration, ...) and what each reads, and names with their reasons
    the variables so read that are not settings of the product.
The rules check themselves on small fixture trees first, so a rule that finds
nothing fails.
"""
import os
import re
import sys
import tempfile
import unittest

from library_environment import LIBRARY_READS, NOT_SETTINGS

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
PRODUCT = ("hcibridge", "dockui", "exprcore", "speechfront", "ispture", "codescan", "synotab", "dynacoef",
           "wifiextif", "base", "platform")
SKIPPED = {"tests", "testing", "bench", "fuzz", "build", ".cache", ".git", "node_modules", "out"}
SUFFIXES = (".cc", ".h", ".c", ".cpp", ".hpp", ".inc")
KEY = r'(?:(?:persist|ro|dockui)\.[A-Za-z0-9_.]+|vendor\.camera\.debug\.[A-Za-z0-9_.]+|log\.tag\.?)'
LITERAL = re.compile(r'"(' + KEY + r')"')
GETTER = re.compile(r'(?:\bproperties::(?:Get|Find|GetBool|GetInt)|\bGetAs<[^<>()]*>)\(\s*([^,)]*)')
# Helper parameters that carry a property name to a getter: (file, parameter).
# Their callers pass literals or named constants, which the first check sees.
HELPER_PARAMETERS = {
    ("platform/base_utils/logging.cc", "key"),  # "log.tag." followed by the tag
    ("dockui/shell/host/vorel_url_handler_service.cc", "key"),  # the allow-list family and an index
    ("platform/camera/base.cc", "name"),  # the camera library's typed reads
    ("ispture/shading/dimlo_controller_impl.cc", "name"),
    ("ispture/framework/tuning_factory.cc", "name"),
    ("ispture/framework/v9agui_tuning.cc", "name"),
    ("dockui/features/answers/local_place/map_settings.cc", "property"),
}
# A table row: its first cell a backticked name.
ROW = re.compile(r'^\|\s*`([^`]+)`\s*\|', re.M)
# An environment read, and a range-for over literal names whose variable such a read may take.
ENV_GETTER = re.compile(r'(?<![\w.>])(?:std::)?(?:secure_)?getenv\(\s*((?:[^()]|\([^()]*\))*?)\s*\)')
NAME_LOOP = re.compile(r'for\s*\(\s*(?:const\s+)?(?:char\s*\*|auto|std::string_view)\s*(\w+)\s*:\s*\{([^{}]*)\}\s*\)')
ENV_TABLE = re.compile(r'^\|\s*variable\s*\|.*\n\|[-| ]+\|\n((?:\|.*\n?)*)', re.M)


def without_comments(text):
    """The text with its comments blanked; string literals are kept whole."""
    out, at = [], 0
    for match in re.finditer(r'"(?:[^"\\\n]|\\.)*"|//[^\n]*|/\*.*?\*/', text, re.S):
        out.append(text[at:match.start()])
        token = match.group(0)
        out.append(token if token.startswith('"') else re.sub(r'[^\n]', ' ', token))
        at = match.end()
    out.append(text[at:])
    return "".join(out)


def product_sources(root):
    for top in PRODUCT:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED)
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    path = os.path.join(folder, name)
                    with open(path, encoding="utf-8", errors="replace") as source:
                        yield os.path.relpath(path, root), without_comments(source.read())


def scan(root):
    """({name: [file:line, ...]}, [unclear read, ...]) of the product code under root."""
    names, unclear = {}, []
    for path, text in product_sources(root):
        for match in LITERAL.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            names.setdefault(match.group(1), []).append("%s:%d" % (path, line))
        for match in GETTER.finditer(text):
            argument = re.sub(r'^(?:std::string(?:_view)?\()+', "", match.group(1).strip())
            if argument.startswith('"') or re.match(r'k[A-Z]\w*', argument):
                continue
            if re.fullmatch(r'(?:const\s+)?[\w:<>]+[\s*&]+\w+', argument):
                continue  # the getter's own declaration
            identifier = re.match(r'[A-Za-z_]\w*', argument)
            if identifier and (path, identifier.group(0)) in HELPER_PARAMETERS:
                continue
            line = text.count("\n", 0, match.start()) + 1
            unclear.append("%s:%d: %s" % (path, line, match.group(0).strip()))
    return names, unclear


def scan_environment(root):
    """({variable: [file:line, ...]}, [unclear read, ...]) of the product code under root."""
    names, unclear = {}, []
    for path, text in product_sources(root):
        loops = {}
        for loop in NAME_LOOP.finditer(text):
            loops.setdefault(loop.group(1), []).extend(re.findall(r'"([^"\\]*)"', loop.group(2)))
        for match in ENV_GETTER.finditer(text):
            argument = match.group(1)
            line = text.count("\n", 0, match.start()) + 1
            literal = re.fullmatch(r'"([^"\\]*)"', argument)
            if literal:
                read = [literal.group(1)]
            elif argument in loops:
                read = loops[argument]
            elif re.fullmatch(r'(?:const\s+)?[\w:<>]+[\s*&]+\w+', argument):
                continue  # a declaration of the getter
            else:
                unclear.append("%s:%d: %s" % (path, line, match.group(0).strip()))
                continue
            for name in read:
                names.setdefault(name, []).append("%s:%d" % (path, line))
    return names, unclear


def scan_library_environment(root):
    """{variable: [file:line: call, ...]} that product code under root reads through the calls of LIBRARY_READS."""
    names = {}
    for path, text in product_sources(root):
        for read in LIBRARY_READS:
            if read.unless and re.search(read.unless, text):
                continue
            for match in re.finditer(read.call, text):
                line = text.count("\n", 0, match.start()) + 1
                for name in read.variables:
                    if name not in NOT_SETTINGS:
                        names.setdefault(name, []).append("%s:%d: %s" % (path, line, match.group(0).strip()))
    return names


def environment_table_names(readme_text):
    """The names of the README's table of environment variables, in its "Settings" section."""
    section = re.search(r'^## Settings\n(.*?)(?=^## |\Z)', readme_text, re.M | re.S)
    table = ENV_TABLE.search(section.group(1)) if section else None
    if not table:
        return set()
    names = set()
    for row in table.group(1).splitlines():
        first = row.split("|")[1] if row.count("|") >= 2 else ""
        names.update(re.findall(r'`([^`]+)`', first))
    return names


def missing_environment(root):
    """The environment variables that product code reads and the table lacks, and the unclear reads."""
    with open(os.path.join(root, "README.md"), encoding="utf-8") as readme:
        table = environment_table_names(readme.read())
    names, unclear = scan_environment(root)
    for name, places in scan_library_environment(root).items():
        names.setdefault(name, []).extend(places)
    return {name: places for name, places in names.items() if name not in table}, unclear


def table_names(readme_text):
    """The names of the README's "Settings" table."""
    section = re.search(r'^## Settings\n(.*?)(?=^## |\Z)', readme_text, re.M | re.S)
    return set(ROW.findall(section.group(1))) if section else set()


def listed(name, table):
    if name in table:
        return True
    # A family: "prefix." matches "prefix.N" or "prefix.<TAG>".
    return name.endswith(".") and any(
        entry.startswith(name) and re.fullmatch(r'N|<[A-Z_]+>', entry[len(name):]) for entry in table)


def missing(root):
    """The property names that product code reads and the table lacks, with where they appear."""
    with open(os.path.join(root, "README.md"), encoding="utf-8") as readme:
        table = table_names(readme.read())
    names, unclear = scan(root)
    absent = {name: places for name, places in names.items() if not listed(name, table)}
    return absent, unclear


class TreeWriter(unittest.TestCase):
    """Writes the files of a small fixture tree."""

    def write(self, root, path, text):
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as out:
            out.write(text)


class Fixture(TreeWriter):
    def tree(self, root, readme_rows, elsewhere=()):
        self.write(root, "README.md", "# X\n\n## Settings\n\n| setting | default | what it changes |\n|---|---|---|\n" +
                   "".join("| `%s` | x | y |\n" % row for row in readme_rows) + "\n## Layout\n\n" +
                   "".join("| `%s` | x |\n" % row for row in elsewhere))
        self.write(root, "dockui/a/a.h", 'inline constexpr char kHostProperty[] = "dockui.a.host";\n'
                                         '// Example: properties::Get("dockui.in_a_comment", "");\n')
        self.write(root, "dockui/a/a.cc", 'std::string h = platform::properties::Get(kHostProperty, "x");\n'
                                          'auto v = properties::Find("persist.dockui.b");\n'
                                          'for (int i = 0; i < 4; ++i) properties::Find(kListProperty + std::to_string(i));\n'
                                          'const char kListProperty[] = "persist.dockui.list.";\n')
        self.write(root, "ispture/b/b.cc", 'auto x = SystemProperties::GetInstance().GetAs<bool>(\n'
                                           '    "vendor.camera.debug.flag");\n'
                                           'StatusOr<bool> SystemProperties::GetAs<bool>(std::string_view name) const;\n')
        self.write(root, "dockui/a/tests/a_test.cc", 'properties::Set("dockui.only_in_a_test", "1");\n'
                                                     'properties::Get(name, "");\n')
        self.write(root, "tools/t.cc", 'properties::Get("dockui.a_tool", "");\n')

    def test_finds_every_name_and_family_that_the_table_lacks(self):
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, ["dockui.a.host"])
            absent, unclear = missing(root)
            self.assertEqual(sorted(absent), ["persist.dockui.b", "persist.dockui.list.", "vendor.camera.debug.flag"])
            self.assertEqual(absent["vendor.camera.debug.flag"], ["ispture/b/b.cc:2"])
            self.assertEqual(unclear, [])

    def test_a_complete_table_with_a_family_placeholder_leaves_nothing(self):
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, ["dockui.a.host", "persist.dockui.b", "persist.dockui.list.N", "vendor.camera.debug.flag"])
            self.assertEqual(missing(root), ({}, []))

    def test_a_name_outside_the_settings_section_does_not_count(self):
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, ["dockui.a.host", "persist.dockui.b", "persist.dockui.list.N"],
                      elsewhere=["vendor.camera.debug.flag"])
            self.assertEqual(sorted(missing(root)[0]), ["vendor.camera.debug.flag"])

    def test_a_read_through_a_computed_name_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, ["dockui.a.host", "persist.dockui.b", "persist.dockui.list.N", "vendor.camera.debug.flag"])
            self.write(root, "dockui/c/c.cc", 'std::string key = prefix + tag;\nauto v = platform::properties::Get(key, "");\n')
            self.assertEqual(missing(root)[1], ['dockui/c/c.cc:2: properties::Get(key'])


class EnvironmentFixture(TreeWriter):
    def tree(self, root, rows, property_rows=()):
        self.write(root, "README.md", "# X\n\n## Settings\n\n| setting | default | what it changes |\n|---|---|---|\n" +
                   "".join("| `%s` | x | y |\n" % row for row in property_rows) +
                   "\nThe environment variables:\n\n| variable | default | what it changes |\n|---|---|---|\n" +
                   "".join("| %s | x | y |\n" % row for row in rows) + "\n## Layout\n\n| `TOOL_ONLY_IN_LAYOUT` | x |\n")
        self.write(root, "platform/a/a.cc", 'const char* e = std::getenv("ENGINE_PATH");\n'
                                            'if (getenv("OTHER_ONE")) {}\n'
                                            '// getenv("IN_A_COMMENT")\n')
        self.write(root, "dockui/b/b.cc", 'for (const char* name : {"LC_ALL", "LANG"}) {\n'
                                          '  const char* value = std::getenv(name);\n}\n')
        self.write(root, "platform/a/tests/a_test.cc", 'std::getenv("ONLY_IN_A_TEST");\n')
        self.write(root, "tools/t.cc", 'std::getenv("ONLY_IN_A_TOOL");\n')

    def test_finds_every_variable_that_the_table_lacks(self):
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, ["`ENGINE_PATH`"], property_rows=["OTHER_ONE", "LANG"])
            absent, unclear = missing_environment(root)
            self.assertEqual(sorted(absent), ["LANG", "LC_ALL", "OTHER_ONE"])
            self.assertEqual(absent["LC_ALL"], ["dockui/b/b.cc:2"])
            self.assertEqual(unclear, [])

    def test_a_row_may_name_several_variables(self):
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, ["`ENGINE_PATH`", "`OTHER_ONE`", "`LC_ALL`, `LANG`"])
            self.assertEqual(missing_environment(root), ({}, []))

    def test_a_read_through_a_computed_name_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, ["`ENGINE_PATH`", "`OTHER_ONE`", "`LC_ALL`, `LANG`"])
            self.write(root, "dockui/c/c.cc", 'std::string key = prefix + tag;\nauto v = std::getenv(key.c_str());\n')
            self.assertEqual(missing_environment(root)[1], ['dockui/c/c.cc:2: std::getenv(key.c_str())'])


class LibraryEnvironmentFixture(TreeWriter):
    """Variables that product code reads through the library calls of library_environment.py."""

    def tree(self, root, rows):
        self.write(root, "README.md", "# X\n\n## Settings\n\nThe environment variables:\n\n"
                   "| variable | default | what it changes |\n|---|---|---|\n" +
                   "".join("| %s | x | y |\n" % row for row in rows) + "\n## Layout\n")
        self.write(root, "dockui/n/note_texts.cc", 'std::tm fields{};\nlocaltime_r(&seconds, &fields);\n')
        self.write(root, "platform/f/ffi.cc", 'void* handle = dlopen(fileName.c_str(), RTLD_NOW);\n')
        self.write(root, "platform/h/http.cc", 'curl_easy_setopt(easy, CURLOPT_PROXY, "");\n'
                                               'curl_multi_add_handle(multi, easy);\n')
        self.write(root, "hcibridge/d/d.cc", '// std::mktime(&tm) in a comment\nint a = 0;\n')
        self.write(root, "dockui/n/tests/t_test.cc", 'std::mktime(&tm);\ncurl_easy_perform(easy);\n')
        self.write(root, "tools/t.cc", 'execvp(argv[0], argv);\n')

    def test_a_variable_read_through_a_library_call_needs_its_row(self):
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, ["`TZDIR`"])
            absent, unclear = missing_environment(root)
            self.assertEqual(absent, {"TZ": ["dockui/n/note_texts.cc:2: localtime_r("]})
            self.assertEqual(unclear, [])

    def test_a_table_with_the_variable_leaves_nothing(self):
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, ["`TZ`, `TZDIR`"])
            self.assertEqual(missing_environment(root), ({}, []))

    def test_a_transfer_that_keeps_the_proxies_off_reads_none_and_one_that_does_not_reads_them(self):
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, ["`TZ`, `TZDIR`"])
            self.write(root, "platform/h/other.cc", 'curl_easy_perform(easy);\n')
            absent = missing_environment(root)[0]
            self.assertEqual(sorted(absent), ["ALL_PROXY", "HTTPS_PROXY", "NO_PROXY", "all_proxy", "http_proxy",
                                              "https_proxy", "no_proxy"])
            self.assertEqual(absent["http_proxy"], ["platform/h/other.cc:1: curl_easy_perform("])

    def test_a_variable_that_is_no_setting_needs_no_row_unless_product_code_reads_it_itself(self):
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, ["`TZ`, `TZDIR`"])
            self.write(root, "platform/f/path.cc", 'const char* p = std::getenv("LD_LIBRARY_PATH");\n')
            self.assertEqual(missing_environment(root)[0], {"LD_LIBRARY_PATH": ["platform/f/path.cc:1"]})

    def test_every_variable_that_is_no_setting_is_read_by_a_listed_call_and_says_why(self):
        read = {name for entry in LIBRARY_READS for name in entry.variables}
        self.assertEqual(sorted(set(NOT_SETTINGS) - read), [])
        for name, reason in NOT_SETTINGS.items():
            self.assertTrue(reason.strip(), name)
        for entry in LIBRARY_READS:
            re.compile(entry.call)
            self.assertTrue(entry.variables, entry.what)


class Tree(unittest.TestCase):
    def test_every_setting_the_product_reads_is_in_the_readme_table(self):
        absent, unclear = missing(ROOT)
        self.assertEqual(absent, {}, "settings read in product code without a line in the README's Settings table")
        self.assertEqual(unclear, [], "property reads whose name the check cannot see")

    def test_every_environment_variable_the_product_reads_is_in_the_readme_table(self):
        absent, unclear = missing_environment(ROOT)
        self.assertEqual(absent, {}, "environment variables read in product code without a line in the README's table")
        self.assertEqual(unclear, [], "environment reads whose name the check cannot see")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
