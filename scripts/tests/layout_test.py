#!/usr/bin/env python3
"""Checks that every name in the tree leads to its file in one step.

  layout_test.py <source dir> <build dir>

After a configure (and, for generated headers, a build) of <build dir>:
  - every quoted include of a project header names the file by its path from
    the repository root; the only other places a quoted include may resolve
    are a stand-in's copy of a platform's own include path (the include/
    folders that the README's "Layout" section lists), the generators' output
    folders in the build tree (by package path), and the system's headers;
  - no include/ folder exists but those the README lists;
  - each library is named after its folder: the folder's path from the root
    with "/" and "-" written "_" (dotted folder names keep their dots), alone
    or followed by "_<what>" where a folder holds several libraries; each
    test, benchmark and fuzz target likewise after the component whose tests/,
    bench/ or fuzz/ folder holds it. Deliverables keep the names they ship
    under, and what the top-level build itself declares (its helpers, the
    third-party sources it compiles) is not a component's;
  - each namespace of dockui's own (dockui::...) follows its folder: the
    namespace's parts and the folder's parts below the repository root agree
    for as far as the shorter of the two goes (an innermost "testing",
    "internal" or "bench" namespace aside);
  - the build registers what it builds: a deliverable's module links the
    libraries recorded for it, so dockui/CMakeLists.txt names no library
    declared in another folder;
  - the build's own helpers (cmake/) include no header of a deliverable, the
    platform stand-ins or the tools: a layer of shared precompiled headers that
    holds such headers is declared beside its owner.
The rules check themselves on small fixture trees first, so a rule that finds
nothing fails.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE_SUFFIXES = (".cc", ".h", ".c", ".cpp", ".hpp", ".inc")
HEADER_SUFFIXES = (".h", ".hpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
NAMESPACE = re.compile(r'^\s*namespace\s+(dockui(?:::\w+)*)\s*\{', re.M)
# A backticked folder ending in include/ in the README's Layout section.
LISTED_INCLUDE = re.compile(r"`([\w./-]+/include)/?`")
# Folders that hold a component's tests rather than a component.
TEST_FOLDERS = {"tests", "bench", "fuzz"}
# Namespaces that hold a folder's test support or its hidden details, below
# the namespace the folder's code is in.
INNER_NAMESPACES = {"testing", "internal", "bench"}
SKIPPED = {"build", ".cache", ".git", "node_modules", "out"}
DELIVERABLES = {"hcibridge", "dockui", "exprcore", "speechfront", "ispture", "codescan", "codescanqr",
                "synotab", "dynacoef", "wifiextif"}
# A deliverable built from another one's folder (the QR-only barcode reader):
# its tests may carry its own name.
SECOND_BUILDS = {"codescan": ["codescanqr"]}


def tracked_files(root):
    """The files of the tree: git's list in a checkout, else every file below root."""
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard"],
                             capture_output=True, text=True, check=True).stdout
        return sorted(f for f in out.split("\n") if f and os.path.isfile(os.path.join(root, f)))
    except (OSError, subprocess.CalledProcessError):
        found = []
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if d not in SKIPPED]
            found += [os.path.relpath(os.path.join(folder, f), root) for f in files]
        return sorted(found)


def listed_include_folders(root):
    """The include/ folders that the README's Layout section keeps."""
    try:
        with open(os.path.join(root, "README.md"), encoding="utf-8") as readme:
            text = readme.read()
    except OSError:
        return set()
    section = re.search(r"^## Layout\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    return set(LISTED_INCLUDE.findall(section.group(1))) if section else set()


def suffixes(paths):
    """Every trailing part of each path ("a/b/c.h" gives "a/b/c.h", "b/c.h", "c.h")."""
    found = set()
    for path in paths:
        parts = path.split("/")
        for i in range(len(parts)):
            found.add("/".join(parts[i:]))
    return found


def generated_headers(build):
    found = []
    if build and os.path.isdir(build):
        for folder, dirs, files in os.walk(build):
            dirs[:] = [d for d in dirs if d not in ("CMakeFiles", "Testing") and not d.endswith(".corpus")]
            found += [os.path.relpath(os.path.join(folder, f), build) for f in files if f.endswith(HEADER_SUFFIXES)]
    return suffixes(found)


def system_include_folders():
    folders = ["/usr/include", "/usr/local/include", "/usr/include/x86_64-linux-gnu", "/usr/include/aarch64-linux-gnu"]
    jvm = "/usr/lib/jvm"
    if os.path.isdir(jvm):
        for name in sorted(os.listdir(jvm)):
            folders += [os.path.join(jvm, name, "include"), os.path.join(jvm, name, "include", "linux")]
    return [f for f in folders if os.path.isdir(f)]


def source_texts(root, files, below=""):
    """(path, text) of each source file below the folder `below` ("" for all)."""
    for path in files:
        if path.startswith(below) and path.endswith(SOURCE_SUFFIXES):
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                yield path, source.read()


def include_faults(root, files, stand_ins, generated, system):
    """Quoted includes that do not name a project header by its path from the root."""
    faults = []
    project = set(files)
    project_suffixes = suffixes(f for f in files if f.endswith(HEADER_SUFFIXES))
    for path, text in source_texts(root, files):
        folder = os.path.dirname(path)
        for match in INCLUDE.finditer(text):
            name = match.group(1)
            line = text.count("\n", 0, match.start()) + 1
            where = f"{path}:{line}: \"{name}\""
            beside = os.path.normpath(os.path.join(folder, name))
            if name in project:
                if beside != name and beside in project:
                    faults.append(f"{where} also names {beside}, which the include finds first")
                continue
            if any(os.path.join(tree, name) in project for tree in stand_ins):
                continue
            if beside in project:
                faults.append(f"{where} is found beside the including file; name it from the root: \"{beside}\"")
            elif name in project_suffixes:
                owners = sorted(f for f in project if f == name or f.endswith("/" + name))
                faults.append(f"{where} is a project header not named from the root: {', '.join(owners)}")
            elif name in generated or any(os.path.isfile(os.path.join(s, name)) for s in system):
                continue
            else:
                faults.append(f"{where} resolves nowhere")
    return faults


def include_folder_faults(files, listed):
    folders = set()
    for path in files:
        parts = path.split("/")
        for i, part in enumerate(parts[:-1]):
            if part == "include":
                folders.add("/".join(parts[:i + 1]))
    return [f"{folder}/ is an include/ folder the README's Layout section does not list"
            for folder in sorted(folders - listed)]


def folder_prefix(folder):
    return folder.replace("/", "_").replace("-", "_")


def component_of(folder):
    parts = folder.split("/")
    while len(parts) > 1 and parts[-1] in TEST_FOLDERS:
        parts.pop()
    return "/".join(parts)


def name_faults(target_folders):
    """Libraries and tests whose names do not follow their folders."""
    faults = []
    for line in target_folders.splitlines():
        if not line.strip():
            continue
        kind, name, declared, sources = (line.split("\t") + [""] * 4)[:4]
        if declared in ("", ".") or name in DELIVERABLES:
            continue
        own = [s for s in sources.split(";") if s]
        folder = os.path.commonpath([os.path.dirname(s) for s in own]) if own else declared
        if kind == "test":
            folder = component_of(folder)
        prefix = folder_prefix(folder)
        if folder == folder.split("/")[0] and any(name.startswith(d + "_") for d in SECOND_BUILDS.get(folder, [])):
            continue
        if kind == "test" and not name.startswith(prefix + "_"):
            faults.append(f"test {name} (in {folder}/) should be named {prefix}_<what>")
        elif kind == "library" and name != prefix and not name.startswith(prefix + "_"):
            faults.append(f"library {name} (sources in {folder}/) should be named {prefix} or {prefix}_<what>")
    return faults


def namespace_faults(root, files):
    faults = []
    for path, text in source_texts(root, files, "dockui/"):
        folder = component_of(os.path.dirname(path)).split("/")
        while len(folder) > 1 and folder[-1] in ("testing", "support"):
            folder.pop()
        for match in NAMESPACE.finditer(text):
            parts = match.group(1).split("::")
            while len(parts) > 1 and parts[-1] in INNER_NAMESPACES:
                parts.pop()
            n = min(len(parts), len(folder))
            if parts[:n] != folder[:n]:
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{path}:{line}: namespace {match.group(1)} does not follow the folder "
                              f"{os.path.dirname(path)}/")
    return faults


def listed_library_faults(cmake_path, text, target_folders):
    """Libraries declared in another folder that a CMakeLists.txt names."""
    folder = os.path.dirname(cmake_path)
    words = set(re.findall(r"[\w.]+", re.sub(r"#.*", "", text)))
    faults = []
    for line in target_folders.splitlines():
        kind, name, declared = (line.split("\t") + [""] * 3)[:3]
        if kind == "library" and declared != folder and name in words:
            faults.append(f"{cmake_path} names the library {name} (declared in {declared}/): "
                          "link what the build records instead")
    return faults


def helper_include_faults(root, files):
    """Quoted includes of the build's helpers (cmake/) that name a project header outside cmake/."""
    tops = {f.split("/")[0] for f in files if "/" in f} - {"cmake"}
    faults = []
    for path, text in source_texts(root, files, "cmake/"):
        for match in INCLUDE.finditer(text):
            if match.group(1).split("/")[0] in tops:
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{path}:{line}: \"{match.group(1)}\" is a header of {match.group(1).split('/')[0]}/, "
                              "which the build's helpers do not include")
    return faults


def check(root, build):
    files = tracked_files(root)
    listed = listed_include_folders(root)
    faults = include_faults(root, files, sorted(listed), generated_headers(build), system_include_folders())
    faults += include_folder_faults(files, listed)
    try:
        with open(os.path.join(build, "target-folders.txt"), encoding="utf-8") as listing:
            target_folders = listing.read()
    except OSError:
        target_folders = None
        faults.append(f"{build}/target-folders.txt is missing: configure the build first")
    if target_folders is not None:
        faults += name_faults(target_folders)
        with open(os.path.join(root, "dockui/CMakeLists.txt"), encoding="utf-8") as module:
            faults += listed_library_faults("dockui/CMakeLists.txt", module.read(), target_folders)
    faults += namespace_faults(root, files)
    faults += helper_include_faults(root, files)
    return faults


class RulesCatchWhatTheyAreFor(unittest.TestCase):
    """Each rule on a small tree of its own, so that a rule that finds nothing fails."""

    def tree(self, files):
        root = tempfile.mkdtemp()
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        return root

    def test_includes(self):
        root = self.tree({
            "a/b/x.h": "", "a/b/y.cc": '#include "a/b/x.h"\n#include "x.h"\n#include "b/x.h"\n',
            "p/camera/include/cadmo/s.h": "", "a/c.cc": '#include "cadmo/s.h"\n#include "gen/m.pb.h"\n'
                                                          '#include "nowhere/n.h"\n',
            "a/d/x.h": "", "a/d/e.cc": '#include "a/b/x.h"\n',
            "a/b/a/b/x.h": "",
        })
        files = tracked_files(root)
        faults = include_faults(root, files, ["p/camera/include"], {"gen/m.pb.h", "m.pb.h"}, [])
        text = "\n".join(faults)
        self.assertIn('a/b/y.cc:2: "x.h" is found beside the including file; name it from the root: "a/b/x.h"', text)
        self.assertIn('a/b/y.cc:3: "b/x.h" is a project header not named from the root', text)
        self.assertIn('a/c.cc:3: "nowhere/n.h" resolves nowhere', text)
        self.assertIn('a/b/y.cc:1: "a/b/x.h" also names a/b/a/b/x.h', text)
        self.assertNotIn("cadmo/s.h", text)
        self.assertNotIn("gen/m.pb.h", text)
        self.assertNotIn("a/d/e.cc", text)
        self.assertEqual(len(faults), 4, text)

    def test_include_folders_and_the_readme_list(self):
        root = self.tree({
            "README.md": "# x\n## Layout\n- `p/camera/include/` keeps cadmo/\n## Other\n- `q/include/`\n",
            "p/camera/include/cadmo/s.h": "", "q/include/q.h": "", "r/s/include/t/u.h": "",
        })
        listed = listed_include_folders(root)
        self.assertEqual(listed, {"p/camera/include"})
        self.assertEqual(include_folder_faults(tracked_files(root), listed),
                         ["q/include/ is an include/ folder the README's Layout section does not list",
                          "r/s/include/ is an include/ folder the README's Layout section does not list"])

    def test_names(self):
        listing = "\n".join([
            "library\tdockui_presenter_widgets.card\tdockui/presenter/widgets.card\tdockui/presenter/widgets.card/a.cc",
            "library\tdockui_presenter_widgets.card_proto\tdockui/presenter/widgets.card\t",
            "library\tdockui_presenter_card\tdockui/presenter/widgets.card\tdockui/presenter/widgets.card/a.cc",
            "library\ttools_hcibridge_sim_controller\ttools/hcibridge-sim\ttools/hcibridge-sim/c.cc",
            "library\tdockui_features_x\tdockui/features\tdockui/features/cards/x/a.cc;dockui/features/cards/x/b/c.cc",
            "library\tyoga\t\t",
            "library\tcodescanqr\tcodescan\tcodescan/jni/a.cc",
            "test\tdockui_presenter_widgets.card_test\tdockui/presenter/widgets.card\t"
            "dockui/presenter/widgets.card/tests/t.cc",
            "test\tplatform_toolkit_webview_framing_fuzz\tplatform/toolkit/webview\t"
            "platform/toolkit/webview/tests/fuzz/f.cc",
            "test\tdockui_presenter_card_test\tdockui/presenter/widgets.card\tdockui/presenter/widgets.card/tests/t.cc",
            "test\tdockui_presenter_widgets.card\tdockui/presenter/widgets.card\tdockui/presenter/widgets.card/tests/t.cc",
            "test\tcodescanqr_driver_test\tcodescan\tcodescan/tests/d.cc",
        ])
        self.assertEqual(name_faults(listing), [
            "library dockui_presenter_card (sources in dockui/presenter/widgets.card/) should be named "
            "dockui_presenter_widgets.card or dockui_presenter_widgets.card_<what>",
            "library dockui_features_x (sources in dockui/features/cards/x/) should be named "
            "dockui_features_cards_x or dockui_features_cards_x_<what>",
            "test dockui_presenter_card_test (in dockui/presenter/widgets.card/) should be named "
            "dockui_presenter_widgets.card_<what>",
            "test dockui_presenter_widgets.card (in dockui/presenter/widgets.card/) should be named "
            "dockui_presenter_widgets.card_<what>",
        ])

    def test_libraries_named_by_hand(self):
        listing = "\n".join([
            "library\tdockui\tdockui\tdockui/module.cc",
            "library\tdockui_framework\tdockui/framework\tdockui/framework/a.cc",
            "library\tdockui_presenter_widgets.card\tdockui/presenter/widgets.card\t",
            "library\tdockui_shell_host\tdockui/shell/host\t",
            "test\tdockui_shell_host_test\tdockui/shell/host\t",
        ])
        text = ("# dockui_shell_host is named in a comment only\nadd_subdirectory(framework)\n"
                "sys_add_library(dockui SHARED module.cc)\n"
                "target_link_libraries(dockui PRIVATE dockui_framework dockui_presenter_widgets.card\n"
                "  dockui_shell_host_test)\n")
        self.assertEqual(listed_library_faults("dockui/CMakeLists.txt", text, listing), [
            "dockui/CMakeLists.txt names the library dockui_framework (declared in dockui/framework/): "
            "link what the build records instead",
            "dockui/CMakeLists.txt names the library dockui_presenter_widgets.card (declared in "
            "dockui/presenter/widgets.card/): link what the build records instead"])

    def test_helper_includes(self):
        root = self.tree({
            "cmake/support/pch/base.h": '#include "cmake/support/pch/std.h"\n#include <vector>\n',
            "cmake/support/pch/std.h": "",
            "cmake/support/pch/ui.h": '#include "cmake/support/pch/base.h"\n#include "dockui/framework/ref.h"\n',
            "dockui/framework/ref.h": "", "dockui/framework/pch/ui.h": '#include "cmake/support/pch/base.h"\n',
            "platform/toolkit/pch/toolkit.h": '#include "platform/toolkit/runtime/future.h"\n',
        })
        self.assertEqual(helper_include_faults(root, tracked_files(root)), [
            'cmake/support/pch/ui.h:2: "dockui/framework/ref.h" is a header of dockui/, '
            "which the build's helpers do not include"])

    def test_namespaces(self):
        root = self.tree({
            "dockui/presenter/widgets.card/a.h": "namespace dockui::presenter {\n}\n",
            "dockui/shell/deployment/m.h": "namespace dockui::shell::deployment::messages {\n}\n",
            "dockui/features/cards/fallback/f.h": "namespace dockui::fallback {\n}\nnamespace dockui {\n}\n",
            "platform/toolkit/t.h": "namespace toolkit {\n}\n",
            "dockui/browser/controller/testing/r.h": "namespace dockui::browser::testing {\n}\n",
            "dockui/browser/tests/r.h": "namespace dockui::shell::testing {\n}\n",
        })
        self.assertEqual(namespace_faults(root, tracked_files(root)), [
            "dockui/browser/tests/r.h:1: namespace dockui::shell::testing does not follow the folder dockui/browser/tests/",
            "dockui/features/cards/fallback/f.h:1: namespace dockui::fallback does not follow the folder "
            "dockui/features/cards/fallback/"])


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    rules = unittest.main(argv=[sys.argv[0]], exit=False, verbosity=1).result
    if not rules.wasSuccessful():
        print("FAILED: the layout rules do not catch what their fixtures hold")
        return 1
    root, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    faults = check(root, build)
    for fault in faults:
        print(fault)
    if faults:
        print(f"FAILED: {len(faults)} names do not lead to their files")
        return 1
    print("every include, include/ folder, target name and dockui namespace follows the layout; "
          "no library is listed by hand and the build's helpers include no deliverable's header")
    return 0


if __name__ == "__main__":
    sys.exit(main())
