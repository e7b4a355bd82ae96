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
    bench/ or fuzz/ folder holds it. Deliverables (those the build lists in
    target-folders.txt, sys_deliverable) keep the names they ship under, and
    what the top-level build itself declares (its helpers, the third-party
    sources it compiles) is not a component's;
  - each namespace of dockui's own (dockui::...) follows its folder: the
    namespace's parts and the folder's parts below the repository root agree
    for as far as the shorter of the two goes (an innermost "testing",
    "internal" or "bench" namespace aside);
  - the build registers what it builds: a deliverable that links the
    libraries recorded for it (sys_link_recorded_libraries: dockui, ispture)
    names no library declared in another folder;
  - the build's own helpers (cmake/) include no header of a deliverable, the
    platform stand-ins or the tools: a layer of shared precompiled headers that
    holds such headers is declared beside its owner;
  - the build derives what it knows: no test, benchmark or fuzz target is
    given a LABEL equal to the first folder of the file that declares it (the
    helpers take that label themselves), and nothing under cmake/ names a
    product target (build-roles.txt) other than what cmake/ itself declares: a
    library says where it is declared what it needs (APART, TESTING,
    sys_deliverable), so renaming a folder touches no file of cmake/;
  - test support is shared through testing/ libraries: a header in a tests/
    folder is included only by the tests, benchmarks and fuzz targets of the
    component whose tests/ folder it is in (the folder above its first tests/,
    bench/ or fuzz/), never by another component, a testing/ library or
    product code;
  - a testing/ folder's doubles are in the namespace of what they stand in for
    or of their folder: the outermost namespace of each of its files is
    "<n>::testing", where n is a namespace the code of the folder that holds
    testing/ opens (for a folder without code of its own, one the code below
    it opens, or a leading part of one), or that folder's path written with
    "::" (wifiextif::testing in wifiextif/testing/). A library marked SHIPPED
    keeps the names its outside users know;
  - product code (outside tests/, testing/, bench/ and fuzz/ folders, its
    comments included) casts nothing to void but a bare name (an unused
    parameter) or 0, and spells no other discard (static_cast<void>,
    std::ignore =): a future is dropped with detach(), which says where its
    error goes, and a result that is no future is simply not cast;
  - each component has a CMakeLists.txt beside its sources: every folder whose
    C/C++ sources a target compiles has one of its own, but the tests/,
    testing/, bench/ and fuzz/ folders (at any depth: tests/fuzz/) below a
    folder that has one;
  - no target compiles a source from another folder's path: each source of each
    library, test, benchmark, fuzz target and executable (target-folders.txt)
    lies in the folder that declares the target, or below it only within
    tests/, testing/, bench/ and fuzz/ folders. A source subfolder (impl/,
    kernels/, codegen/) is a component of its own with its own CMakeLists.txt.
    Generated sources are not listed, and the top-level build's own targets
    compile from cmake/ and from outside the tree;
  - no Java class under a tests/ folder declares a native method: the classes
    that declare a library's natives lie beside its JNI layer (a probe library
    that only tests load, in a testing/ folder) and are recorded on it with
    sys_java_interface.
The rules check themselves on small fixture trees first, so a rule that finds
nothing fails. So do the rules the configuration itself keeps, each on a small
CMake project over the repository's helpers (configured, and where it matters
built, with the tools the test's environment names, LAYOUT_CMAKE and the like):
  - a shipped library (sys_ship_library) takes every library recorded for its
    deliverable, declared before or after the ship line, and none marked
    TESTING;
  - dockui's deployment table lists the agents and views that their build
    lines register (ferrane_injector_library ... UNITS / SHOWN_BY), in the
    order of the manifest's agent group, and the deployment links their
    libraries; the configuration stops where an agent or a view has two build
    lines, where an agent library of the product registers nothing or views
    are shown by no agent or by none registered, and where the build lines and
    the manifest disagree on an agent or on the views an agent shows.
"""
import os
import re
import shutil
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
CMAKE_FILE = re.compile(r"(^|/)CMakeLists\.txt$|\.cmake$")
# A LABEL argument and its value (not T_LABEL, not LABELS).
LABEL_ARGUMENT = re.compile(r"\bLABEL\s+([^\s)]+)")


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


def listing_rows(target_folders):
    """(kind, name, declaring folder, sources) of each line of target-folders.txt."""
    for line in target_folders.splitlines():
        if line.strip():
            yield tuple((line.split("\t") + [""] * 4)[:4])


def deliverables_of(target_folders):
    """The deliverables the build lists, and for each first folder the deliverables
    built from it under another name (the QR-only barcode reader from codescan/),
    whose tests may carry that name."""
    deliverables, second_builds = set(), {}
    for kind, name, declared, _ in listing_rows(target_folders):
        if kind == "deliverable":
            deliverables.add(name)
            first = declared.split("/")[0]
            if name != first:
                second_builds.setdefault(first, []).append(name)
    return deliverables, second_builds


def name_faults(target_folders):
    """Libraries and tests whose names do not follow their folders."""
    deliverables, second_builds = deliverables_of(target_folders)
    faults = []
    for kind, name, declared, sources in listing_rows(target_folders):
        if kind not in ("library", "test") or declared in ("", ".") or name in deliverables:
            continue
        own = [s for s in sources.split(";") if s]
        folder = os.path.commonpath([os.path.dirname(s) for s in own]) if own else declared
        if kind == "test":
            folder = component_of(folder)
        prefix = folder_prefix(folder)
        if folder == folder.split("/")[0] and any(name.startswith(d + "_") for d in second_builds.get(folder, [])):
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


def strip_cmake_comments(text):
    """The text with each line's comment blanked, lines kept in place."""
    return re.sub(r"#.*", "", text)


def label_faults(root, files):
    """LABEL arguments equal to the first folder of the CMake file that gives them."""
    faults = []
    for path in files:
        if not CMAKE_FILE.search(path) or "/" not in path:
            continue
        first = path.split("/")[0]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = strip_cmake_comments(f.read())
        for match in LABEL_ARGUMENT.finditer(text):
            if match.group(1) == first:
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{path}:{line}: LABEL {first} is the first folder, which the test helpers "
                              "take as the label: leave it out")
    return faults


def product_targets(build_roles):
    """The product targets of build-roles.txt (its "# product" section)."""
    products, section = set(), None
    for line in build_roles.splitlines():
        if line.startswith("#"):
            section = "product" if line.startswith("# product") else "other"
        elif line.strip() and section == "product":
            products.add(line.strip())
    return products


def helper_target_faults(root, files, build_roles, target_folders):
    """Product targets that the build's helpers (cmake/) name, but the names cmake/
    itself declares: the top-level build's third-party libraries, and its
    precompiled-header layers (sys_pch_layer(base ...) names a layer, not the
    target base)."""
    texts = {}
    for path in files:
        if path.startswith("cmake/") and CMAKE_FILE.search(path):
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                texts[path] = strip_cmake_comments(f.read())
    own = {name for _, name, declared, _ in listing_rows(target_folders)
           if declared in ("", ".") or declared == "cmake" or declared.startswith("cmake/")}
    for text in texts.values():
        own.update(re.findall(r"\bsys_pch_layer\(\s*([\w.]+)", text))
    products = product_targets(build_roles) - own
    faults = []
    for path, text in texts.items():
        for match in re.finditer(r"[\w.]+", text):
            if match.group(0) in products:
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{path}:{line}: names the product target {match.group(0)}: "
                              "say it where the target is declared")
    return faults


def owning_component(path):
    """The folder above the first tests/, bench/ or fuzz/ part of `path`, or None
    when no such part is in it (product code, a testing/ library)."""
    parts = path.split("/")[:-1]
    for i, part in enumerate(parts):
        if part in TEST_FOLDERS:
            return "/".join(parts[:i])
    return None


def test_header_faults(root, files):
    """Includes of a tests/ header from outside the component that owns it."""
    project = set(files)
    faults = []
    for path, text in source_texts(root, files):
        mine = owning_component(path)
        for match in INCLUDE.finditer(text):
            header = match.group(1)
            if header not in project or "tests" not in header.split("/")[:-1]:
                continue
            owner = header.split("/")[:-1]
            owner = "/".join(owner[:owner.index("tests")])
            if mine == owner:
                continue
            line = text.count("\n", 0, match.start()) + 1
            where = "a testing library or product code" if mine is None else f"the component {mine}/"
            faults.append(f"{path}:{line}: \"{header}\" is a test header of {owner}/, included from {where}: "
                          f"move what is shared to {owner}/testing/")
    return faults


# String and character literals (raw strings first) and comments, which may hold
# braces that are not the code's.
CODE_NOISE = re.compile(r'R"([^(\s]{0,16})\((?:.|\n)*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\''
                        r"|//[^\n]*|/\*(?:.|\n)*?\*/")
NAMESPACE_OPENING = re.compile(r"\bnamespace\s+([A-Za-z_][\w:]*)\s*\{|[{}]")


def outermost_namespaces(text):
    """(name, line) of each named namespace opened outside every brace."""
    code = CODE_NOISE.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)
    depth, found = 0, []
    for match in NAMESPACE_OPENING.finditer(code):
        token = match.group(0)
        if match.group(1):
            if depth == 0:
                found.append((match.group(1), code.count("\n", 0, match.start()) + 1))
            depth += 1
        elif token == "{":
            depth += 1
        else:
            depth = max(depth - 1, 0)
    return found


def shipped_stems(target_folders):
    """The sources of the libraries marked SHIPPED, without their suffixes: code in
    a testing/ folder that ships, whose names its outside users know."""
    return {os.path.splitext(source)[0] for kind, _, _, sources in listing_rows(target_folders)
            if kind == "shipped" for source in sources.split(";") if source}


def testing_namespace_faults(root, files, shipped=frozenset()):
    """Files of a testing/ folder whose outermost namespace is not <code namespace>::testing
    (a shipped library's sources and their headers, `shipped` by stem, aside)."""
    code_namespaces = {}  # folder -> namespaces its own code opens
    testing_files = []
    for path, text in source_texts(root, files):
        parts = path.split("/")[:-1]
        if "testing" in parts[1:] and owning_component(path) is None:
            if os.path.splitext(path)[0] not in shipped:
                testing_files.append((path, text))
        elif parts and not set(parts) & (TEST_FOLDERS | {"testing"}):
            folder = "/".join(parts)
            code_namespaces.setdefault(folder, set()).update(n for n, _ in outermost_namespaces(text))
    faults = []
    for path, text in testing_files:
        parts = path.split("/")[:-1]
        owner = "/".join(parts[:parts.index("testing", 1)])
        own = code_namespaces.get(owner)
        if not own:
            # A folder without code of its own: the namespaces of the code below
            # it and what they share (dockui::features for dockui/features/).
            below = set().union(*(n for folder, n in code_namespaces.items() if folder.startswith(owner + "/")))
            own = {"::".join(n.split("::")[:i]) for n in below for i in range(1, n.count("::") + 2)}
        own = {n for n in own if n.split("::")[-1] not in INNER_NAMESPACES}
        own.add(re.sub(r"[-.]", "_", owner.replace("/", "::")))
        for name, line in outermost_namespaces(text):
            if not name.endswith("::testing") or (own and name[:-len("::testing")] not in own):
                wanted = " or ".join(sorted(n + "::testing" for n in own)) or "<its code's namespace>::testing"
                faults.append(f"{path}:{line}: namespace {name} in a testing/ folder of {owner}/: "
                              f"the doubles are in {wanted}")
    return faults


# A cast to void of anything but a bare name or 0, and the other ways to spell
# a discard.
DISCARD = re.compile(r"(?<![\w)\]>])\(\s*void\s*\)\s*(?!(?:[A-Za-z_]\w*\s*[;,)]|0(?![\w.])))"
                     r"|\bstatic_cast\s*<\s*void\s*>\s*\(\s*(?![A-Za-z_]\w*\s*\))|\bstd\s*::\s*ignore\s*=")
# String and character literals, raw strings first (comments stay: an example
# in a header is code that gets copied).
LITERALS = re.compile(r'R"([^(\s]{0,16})\((?:.|\n)*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'')


def discard_faults(root, files):
    """Casts to void (and other discards) of what a call returns, in product code."""
    faults = []
    for path, text in source_texts(root, files):
        if set(path.split("/")[:-1]) & (TEST_FOLDERS | {"testing"}):
            continue
        code = LITERALS.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)
        for match in DISCARD.finditer(code):
            line = code.count("\n", 0, match.start()) + 1
            faults.append(f"{path}:{line}: a discarded result: drop a future with .detach() (its error goes to "
                          "the zone's hook) or .detach(onError), and leave any other result uncast")
    return faults


# Subfolders of a component's folder that hold its tests, its test support, its
# benchmarks and its fuzz targets, at any depth (tests/fuzz/): the sources the
# component's CMakeLists.txt declares may lie in them, and they need no
# CMakeLists.txt of their own.
BELOW_A_COMPONENT = TEST_FOLDERS | {"testing"}
COMPILED_SUFFIXES = (".c", ".cc", ".cpp", ".cxx")


def source_rows(target_folders):
    """(kind, name, declaring folder, source) for each source of each library,
    test, benchmark, fuzz target and executable the listing holds; the build's
    own helpers (declared by the top-level build, their sources under cmake/ or
    outside the tree) aside."""
    for kind, name, declared, sources in listing_rows(target_folders):
        if kind not in ("library", "test", "executable"):
            continue
        for source in (s for s in sources.split(";") if s):
            if declared in ("", ".") and (source.startswith("cmake/") or source.startswith("../")):
                continue
            yield kind, name, declared, source


def component_folder(folder):
    """The folder with its trailing tests/, testing/, bench/ and fuzz/ parts cut:
    the component whose CMakeLists.txt declares what they hold."""
    parts = folder.split("/")
    while len(parts) > 1 and parts[-1] in BELOW_A_COMPONENT:
        parts.pop()
    return "/".join(parts)


def beside_faults(target_folders, has_cmakelists):
    """Components without a CMakeLists.txt of their own: each folder whose C/C++
    sources a target compiles has one, but a tests/, testing/, bench/ or fuzz/
    folder (at any depth: tests/fuzz/) below a folder that has one.
    `has_cmakelists(folder)` tells whether the folder has one."""
    compiled = {}  # component -> {folder: the targets that compile its sources}
    for _, name, _, source in source_rows(target_folders):
        if not source.endswith(COMPILED_SUFFIXES):
            continue
        folder = os.path.dirname(source)
        parts = folder.split("/")
        while not has_cmakelists("/".join(parts)) and len(parts) > 1 and parts[-1] in BELOW_A_COMPONENT:
            parts.pop()
        if not has_cmakelists("/".join(parts)):
            compiled.setdefault(component_folder(folder), {}).setdefault(folder, set()).add(name)
    faults = []
    for component, folders in sorted(compiled.items()):
        targets = sorted(set().union(*folders.values()))
        faults.append(f"{component}/ has no CMakeLists.txt, yet {', '.join(targets)} compile the sources in "
                      f"{', '.join(f + '/' for f in sorted(folders))}: give {component}/ a CMakeLists.txt "
                      "beside them that declares its targets")
    return faults


def within_component(declared, source):
    """True when `source` lies in the folder `declared`, or below it only within
    tests/, testing/, bench/ and fuzz/ folders."""
    folder = os.path.dirname(source)
    if declared in ("", "."):
        return "/" not in source
    if folder != declared and not folder.startswith(declared + "/"):
        return False
    return all(part in BELOW_A_COMPONENT for part in folder[len(declared):].split("/") if part)


def foreign_source_faults(target_folders):
    """Sources that a target compiles from another folder's path: each source of a
    target lies in the folder that declares it, or in that folder's tests/,
    testing/, bench/ or fuzz/ folders (generated sources are not listed). A fault
    per target and folder of its foreign sources."""
    foreign = {}  # (kind, target, declaring folder) -> {source folder: file names}
    components = {}  # target -> the components its sources belong to
    for kind, name, declared, source in source_rows(target_folders):
        if within_component(declared, source):
            components.setdefault(name, set()).add(declared)
            continue
        folder = os.path.dirname(source)
        components.setdefault(name, set()).add(component_folder(folder))
        foreign.setdefault((kind, name, declared), {}).setdefault(folder, []).append(os.path.basename(source))
    faults = []
    for (kind, name, declared), folders in foreign.items():
        for folder, names in folders.items():
            component = component_folder(folder)
            fault = f"{declared or '.'}/: {kind} {name} compiles {folder}/{', '.join(names)} from another folder; "
            if kind == "test" and not set(folder.split("/")) & BELOW_A_COMPONENT:
                # Code of another component's own folder: product code, or a
                # test source outside a tests/ folder.
                fault += (f"link the library {component}/ declares for product code, and move test code into "
                          f"{component}/tests/ and declare the test in {component}/CMakeLists.txt")
            else:
                fault += f"declare the {kind} in {component}/CMakeLists.txt, beside its sources"
                spans = sorted(c + "/" for c in components[name])
                if len(spans) > 1:
                    fault += f" ({name} spans {', '.join(spans)}: one {kind} per component"
                    fault += f", or one test whose sources lie in {declared}/tests/)" if kind == "test" else ")"
            faults.append(fault)
    return faults


# The Java keyword that marks a method as implemented by native code; Java's
# reserved words are no identifiers, so outside comments and literals it is
# always the modifier.
JAVA_NATIVE = re.compile(r"(?<![\w$.])native(?![\w$])")


def test_native_faults(root, files):
    """Java classes under a tests/ folder that declare native methods: the classes
    that declare a library's natives belong beside its JNI layer."""
    faults = []
    for path in files:
        if not path.endswith(".java") or "tests" not in path.split("/")[:-1]:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            text = source.read()
        code = CODE_NOISE.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)
        match = JAVA_NATIVE.search(code)
        if match:
            line = code.count("\n", 0, match.start()) + 1
            faults.append(f"{path}:{line}: a class under tests/ declares a native method: move the class beside "
                          "the JNI layer that implements it (<component>/jni/java; a probe library only tests "
                          "load goes to <component>/testing/ with its class), record it on that library with "
                          "sys_java_interface and take it in tests with JAVA_OF")
    return faults


def read_build_file(build, name, faults):
    try:
        with open(os.path.join(build, name), encoding="utf-8") as listing:
            return listing.read()
    except OSError:
        faults.append(f"{build}/{name} is missing: configure the build first")
        return None


def check(root, build):
    files = tracked_files(root)
    listed = listed_include_folders(root)
    faults = include_faults(root, files, sorted(listed), generated_headers(build), system_include_folders())
    faults += include_folder_faults(files, listed)
    target_folders = read_build_file(build, "target-folders.txt", faults)
    build_roles = read_build_file(build, "build-roles.txt", faults)
    if target_folders is not None:
        faults += name_faults(target_folders)
        cmakelists = {os.path.dirname(f) for f in files if f == "CMakeLists.txt" or f.endswith("/CMakeLists.txt")}
        faults += beside_faults(target_folders, lambda folder: folder in cmakelists)
        faults += foreign_source_faults(target_folders)
        # Each deliverable that links what is recorded for it (dockui, ispture).
        for path in files:
            if path.endswith("CMakeLists.txt"):
                with open(os.path.join(root, path), encoding="utf-8") as module:
                    text = module.read()
                if "sys_link_recorded_libraries(" in strip_cmake_comments(text):
                    faults += listed_library_faults(path, text, target_folders)
        if build_roles is not None:
            faults += helper_target_faults(root, files, build_roles, target_folders)
    faults += namespace_faults(root, files)
    faults += helper_include_faults(root, files)
    faults += label_faults(root, files)
    faults += test_header_faults(root, files)
    faults += testing_namespace_faults(root, files, shipped_stems(target_folders or ""))
    faults += discard_faults(root, files)
    faults += test_native_faults(root, files)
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
            "deliverable\tcodescanqr\tcodescan\t",
        ])
        # The deliverables and their second builds come from the build's listing.
        self.assertEqual(deliverables_of(listing), ({"codescanqr"}, {"codescan": ["codescanqr"]}))
        unlisted = "\n".join(line for line in listing.split("\n") if not line.startswith("deliverable"))
        unlisted_faults = name_faults(unlisted)
        self.assertIn("library codescanqr (sources in codescan/jni/) should be named codescan_jni or "
                      "codescan_jni_<what>", unlisted_faults)
        self.assertIn("test codescanqr_driver_test (in codescan/) should be named codescan_<what>", unlisted_faults)
        self.assertEqual(len(unlisted_faults), 6, unlisted_faults)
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

    def test_labels_derived(self):
        root = self.tree({
            "dockui/a/CMakeLists.txt": "sys_add_test(NAME dockui_a_test LABEL dockui SOURCES t.cc)\n"
                                       "# sys_add_test(NAME dockui_a_old_test LABEL dockui) in a comment\n"
                                       "sys_add_test(NAME dockui_a_engine_test LABEL webview-engine SOURCES e.cc)\n",
            "dockui/a/Helpers.cmake": "sys_add_fuzz(NAME dockui_a_fuzz\n  LABEL dockui SOURCES f.cc)\n",
            "platform/p/CMakeLists.txt": "sys_add_benchmark(NAME platform_p_bench SOURCES b.cc LABEL platform)\n",
            "tools/x/CMakeLists.txt": "sys_add_command_test(NAME x_test LABEL dockui COMMAND x)\n",
            "scripts/tests/CMakeLists.txt": "sys_add_command_test(NAME scripts_s_test LABEL build COMMAND s)\n",
            "cmake/Testing.cmake": 'cmake_parse_arguments(T "" "NAME;LABEL" "" ${ARGN})\n'
                                   'set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}")\n'
                                   "sys_add_test(NAME t LABEL build SOURCES t.cc)\n",
            "dockui/a/t.cc": "// LABEL dockui\n",
        })
        self.assertEqual(label_faults(root, tracked_files(root)), [
            "dockui/a/CMakeLists.txt:1: LABEL dockui is the first folder, which the test helpers take as the label: "
            "leave it out",
            "dockui/a/Helpers.cmake:2: LABEL dockui is the first folder, which the test helpers take as the label: "
            "leave it out",
            "platform/p/CMakeLists.txt:1: LABEL platform is the first folder, which the test helpers take as the "
            "label: leave it out"])

    def test_no_product_target_under_cmake(self):
        build_roles = ("# product: the build type's optimisation\nbase\ndockui\ndockui_shell_host\nyoga\n"
                       "# test code: -O0\ndockui_shell_host_test\n")
        listing = "\n".join([
            "library\tdockui_shell_host\tdockui/shell/host\tdockui/shell/host/h.cc",
            "library\tyoga\t\t",
            "library\tbase\tbase\t",
            "library\tdockui\tdockui\tdockui/module.cc",
            "test\tdockui_shell_host_test\tdockui/shell/host\tdockui/shell/host/tests/t.cc",
            "deliverable\tdockui\tdockui\t",
        ])
        self.assertEqual(product_targets(build_roles), {"base", "dockui", "dockui_shell_host", "yoga"})
        root = self.tree({
            "cmake/BuildRoles.cmake": "set(_SYS_UNITY_APART\n  dockui_shell_host)\n"
                                      "# dockui and dockui_shell_host are named in a comment only\n"
                                      "add_library(yoga STATIC y.cc)\nset(tests dockui_shell_host_test)\n",
            "cmake/Roles.cmake": "foreach(d dockui)\nendforeach()\n"
                                 "sys_pch_layer(base HEADER base.h)\nforeach(layer ${own} base std)\nendforeach()\n",
            "cmake/support/pch/ui.h": "// dockui_shell_host\n",
            "dockui/CMakeLists.txt": "sys_add_library(dockui SHARED module.cc)\n",
            "dockui/shell/host/CMakeLists.txt": "sys_add_library(dockui_shell_host APART STATIC h.cc)\n",
        })
        self.assertEqual(helper_target_faults(root, tracked_files(root), build_roles, listing), [
            "cmake/BuildRoles.cmake:2: names the product target dockui_shell_host: say it where the target is declared",
            "cmake/Roles.cmake:1: names the product target dockui: say it where the target is declared"])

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

    def test_test_headers_stay_in_their_component(self):
        root = self.tree({
            "a/b/tests/fixture.h": "", "a/b/tests/support/recorder.h": "",
            "a/b/tests/t.cc": '#include "a/b/tests/fixture.h"\n#include "a/b/tests/support/recorder.h"\n',
            "a/b/tests/fuzz/f.cc": '#include "a/b/tests/fixture.h"\n',
            "a/b/bench/b.cc": '#include "a/b/tests/fixture.h"\n',
            "a/b/c/tests/t.cc": '#include "a/b/tests/fixture.h"\n',
            "a/d/tests/t.cc": '#include "a/b/tests/support/recorder.h"\n// #include "a/b/tests/fixture.h"\n',
            "a/b/testing/fake.h": '#include "a/b/tests/fixture.h"\n',
            "a/b/code.cc": '#include "a/b/testing/fake.h"\n#include "a/b/tests/fixture.h"\n',
            "a/d/tests/u.cc": '#include "a/b/testing/fake.h"\n#include "gen/tests/x.pb.h"\n',
        })
        self.assertEqual(test_header_faults(root, tracked_files(root)), [
            'a/b/c/tests/t.cc:1: "a/b/tests/fixture.h" is a test header of a/b/, included from the component a/b/c/: '
            "move what is shared to a/b/testing/",
            'a/b/code.cc:2: "a/b/tests/fixture.h" is a test header of a/b/, included from a testing library or '
            "product code: move what is shared to a/b/testing/",
            'a/b/testing/fake.h:1: "a/b/tests/fixture.h" is a test header of a/b/, included from a testing library '
            "or product code: move what is shared to a/b/testing/",
            'a/d/tests/t.cc:1: "a/b/tests/support/recorder.h" is a test header of a/b/, included from the component '
            "a/d/: move what is shared to a/b/testing/"])

    def test_outermost_namespaces(self):
        text = ('namespace a::testing {\nnamespace inner {\n}\nconst char* k = "namespace x {";\n'
                'const char* r = R"pb(m { namespace y { } })pb";\n// namespace z {\n}\n'
                "namespace {\n}\nnamespace b = a;\nnamespace c::testing { char q = '{'; }\n")
        self.assertEqual(outermost_namespaces(text), [("a::testing", 1), ("c::testing", 11)])

    def test_testing_namespaces_follow_what_they_stand_in_for(self):
        root = self.tree({
            "p/device/root.h": "namespace p::device {\n}\n",
            "p/device/testing/fake_root.h": "namespace p::device::testing {\n}\n",
            "p/device/testing/old_root.h": "namespace p::testing {\n}\n",
            "p/device/testing/bare.h": "namespace p::device {\nnamespace testing {\n}\n}\n",
            "p/device/testing/tests/t.cc": "namespace p::device {\n}\n",
            "e/engine/x.h": "namespace v::eng {\n}\n",
            "e/testing/builder.h": "namespace e_testing {\n}\n",
            "e/testing/rows.h": "namespace v::eng::testing {\nnamespace {\n}\n}\n",
            "e/testing/prefix.h": "namespace v::testing {\n}\n",
            "e/testing/internal.h": "namespace v::eng::internal::testing {\n}\n",
            "w/x/w.h": "namespace aidl::w {\n}\n",
            "w/x/testing/service.h": "namespace w::x::testing {\n}\n",
            "testing/systest/tool.h": "namespace systest {\n}\n",
            "e/testing/harness.h": "namespace e_harness {\n}\n", "e/testing/harness.cc": "namespace e_harness {\n}\n",
        })
        shipped = shipped_stems("library\te_testing_harness\te/testing\te/testing/harness.cc\n"
                                "shipped\te_testing_harness\te/testing\te/testing/harness.cc\n")
        self.assertEqual(shipped, {"e/testing/harness"})
        self.assertEqual(testing_namespace_faults(root, tracked_files(root), shipped), [
            "e/testing/builder.h:1: namespace e_testing in a testing/ folder of e/: the doubles are in e::testing or "
            "v::eng::testing or v::testing",
            "e/testing/internal.h:1: namespace v::eng::internal::testing in a testing/ folder of e/: the doubles are "
            "in e::testing or v::eng::testing or v::testing",
            "p/device/testing/bare.h:1: namespace p::device in a testing/ folder of p/device/: the doubles are in "
            "p::device::testing",
            "p/device/testing/old_root.h:1: namespace p::testing in a testing/ folder of p/device/: the doubles are in "
            "p::device::testing"])

    def test_futures_are_dropped_with_detach(self):
        root = self.tree({
            "d/a/view.cc": ("void F() {\n  (void)proxy->setModel([](M& m) {\n    m.set(1);\n  });\n"
                            "  if (x) (void) (g());\n  static_cast<void>(h());\n  std::ignore = k();\n"
                            "  (void)\n      c.forward();\n  (void)co_await f.outcome();\n}\n"),
            "d/a/view.h": ("// Example:\n//   (void)c.forward();\n#define CHECK(c) (c) ? (void)0 : Fail()\n"
                           "int Run(void);\ninline void U(int unused, int b) { (void)unused; g((void)b, 1); }\n"
                           "const char* k = \"(void)f();\";\nauto t = typeid(void);\nint w = static_cast<void>(b);\n"
                           "char q = '(';\nusing H = std::function<Future<void>(void)>;\n"),
            "d/a/tests/t.cc": "void T() { (void)c.forward(); }\n",
            "d/a/testing/fake.h": "inline void T() { (void)c.forward(); }\n",
            "d/a/bench/b.cc": "void B() { (void)c.forward(); }\n",
        })
        self.assertEqual([fault.split(": ")[0] for fault in discard_faults(root, tracked_files(root))], [
            "d/a/view.cc:2", "d/a/view.cc:5", "d/a/view.cc:6", "d/a/view.cc:7", "d/a/view.cc:8", "d/a/view.cc:10",
            "d/a/view.h:2"])
        self.assertEqual(discard_faults(root, ["d/a/view.cc"])[0],
                         "d/a/view.cc:2: a discarded result: drop a future with .detach() (its error goes to the "
                         "zone's hook) or .detach(onError), and leave any other result uncast")

    def test_components_have_their_own_cmakelists(self):
        listing = "\n".join([
            "library\tcodescan_core\tcodescan\tcodescan/aztec/aztec_reader.cc;codescan/aztec/aztec_reader.h;"
            "codescan/driver/driver.cc;codescan/reader.cc",
            "test\tcodescan_core_test\tcodescan\tcodescan/aztec/tests/aztec_test.cc;codescan/tests/t.cc",
            "test\ta_fuzz\ta\ta/tests/fuzz/f.cc;a/bench/b.cc",
            "library\ta_testing\ta\ta/testing/fake.cc;a/testing/tests/fake_helper.cc",
            "library\ta_impl\ta\ta/impl/i.cc",
            "test\tx_test\tx/tests\tx/tests/t.cc;x/tests/fuzz/f.cc",
            "library\th\th\th/only/only.h",
            "library\tsys_replay_main\t\tcmake/support/replay_main.cc",
            "executable\tgen\tg\tg/codegen/gen.cc",
            "deliverable\tcodescan\tcodescan\t",
        ])
        with_one = {"codescan", "a", "x/tests", "h", "g"}
        self.assertEqual(beside_faults(listing, lambda folder: folder in with_one), [
            "a/impl/ has no CMakeLists.txt, yet a_impl compile the sources in a/impl/: give a/impl/ a "
            "CMakeLists.txt beside them that declares its targets",
            "codescan/aztec/ has no CMakeLists.txt, yet codescan_core, codescan_core_test compile the sources in "
            "codescan/aztec/, codescan/aztec/tests/: give codescan/aztec/ a CMakeLists.txt beside them that "
            "declares its targets",
            "codescan/driver/ has no CMakeLists.txt, yet codescan_core compile the sources in codescan/driver/: "
            "give codescan/driver/ a CMakeLists.txt beside them that declares its targets",
            "g/codegen/ has no CMakeLists.txt, yet gen compile the sources in g/codegen/: give g/codegen/ a "
            "CMakeLists.txt beside them that declares its targets"])

    def test_sources_lie_in_their_declaring_folder(self):
        listing = "\n".join([
            "library\tcodescan_core\tcodescan\tcodescan/reader.cc;codescan/aztec/aztec_reader.cc;"
            "codescan/aztec/aztec_bits.cc",
            "test\tcodescan_aztec_test\tcodescan/tests\tcodescan/tests/t.cc;codescan/aztec/aztec_reader_test.cc",
            "test\ta_test\ta\ta/tests/t.cc;a/tests/fuzz/f.cc;a/bench/b.cc;a/testing/h.cc;a/x.cc;a/x.h",
            "test\ta_deep_test\ta\ta/tests/impl/t.cc",
            "library\tispture_framework\tispture/framework\tispture/framework/f.cc;ispture/metadata/m.cc",
            "library\tab\ta/b\ta/bc/x.cc",
            "test\tbase_log_test\tbase\tbase/log/tests/log_test.cc;base/init/tests/init_test.cc",
            "executable\tgen\tg\tg/codegen/gen.cc",
            "library\tsys_replay_main\t\tcmake/support/replay_main.cc",
            "library\tthird_party\t\t../outside/x.cc",
            "library\tstray\t\tdockui/x.cc",
            "deliverable\tcodescan\tcodescan\t",
        ])
        self.assertEqual(foreign_source_faults(listing), [
            "codescan/: library codescan_core compiles codescan/aztec/aztec_reader.cc, aztec_bits.cc from another "
            "folder; declare the library in codescan/aztec/CMakeLists.txt, beside its sources (codescan_core spans "
            "codescan/, codescan/aztec/: one library per component)",
            "codescan/tests/: test codescan_aztec_test compiles codescan/aztec/aztec_reader_test.cc from another "
            "folder; link the library codescan/aztec/ declares for product code, and move test code into "
            "codescan/aztec/tests/ and declare the test in codescan/aztec/CMakeLists.txt",
            "a/: test a_deep_test compiles a/tests/impl/t.cc from another folder; declare the test in "
            "a/tests/impl/CMakeLists.txt, beside its sources",
            "ispture/framework/: library ispture_framework compiles ispture/metadata/m.cc from another folder; "
            "declare the library in ispture/metadata/CMakeLists.txt, beside its sources (ispture_framework spans "
            "ispture/framework/, ispture/metadata/: one library per component)",
            "a/b/: library ab compiles a/bc/x.cc from another folder; declare the library in a/bc/CMakeLists.txt, "
            "beside its sources",
            "base/: test base_log_test compiles base/log/tests/log_test.cc from another folder; declare the test in "
            "base/log/CMakeLists.txt, beside its sources (base_log_test spans base/init/, base/log/: one test per "
            "component, or one test whose sources lie in base/tests/)",
            "base/: test base_log_test compiles base/init/tests/init_test.cc from another folder; declare the test "
            "in base/init/CMakeLists.txt, beside its sources (base_log_test spans base/init/, base/log/: one test "
            "per component, or one test whose sources lie in base/tests/)",
            "g/: executable gen compiles g/codegen/gen.cc from another folder; declare the executable in "
            "g/codegen/CMakeLists.txt, beside its sources",
            "./: library stray compiles dockui/x.cc from another folder; declare the library in "
            "dockui/CMakeLists.txt, beside its sources"])

    def test_no_native_declarations_under_tests(self):
        root = self.tree({
            "a/tests/java/x/ProbeTest.java": "class ProbeTest {\n  static native int probe();\n}\n",
            "a/tests/java/x/UsesIt.java": ("/** Calls the native entry points. */\nclass UsesIt {\n"
                                           "  String s = \"native\";\n  int n = Lib.nativeGet();\n"
                                           "  // native int old();\n  char c = 'n';\n}\n"),
            "a/tests/Multi.java": "/* native */\nclass Multi {\n  public\n  static native\n  byte[] g();\n}\n",
            "a/jni/java/x/Lib.java": "class Lib {\n  public static native int nativeGet();\n}\n",
            "a/testing/java/x/Probe.java": "class Probe {\n  static native int probe();\n}\n",
            "a/tests/t.cc": "// native int f();\n",
        })
        faults = test_native_faults(root, tracked_files(root))
        self.assertEqual([fault.split(": ")[0] for fault in faults], ["a/tests/Multi.java:4",
                                                                      "a/tests/java/x/ProbeTest.java:2"])
        self.assertEqual(faults[1], "a/tests/java/x/ProbeTest.java:2: a class under tests/ declares a native "
                         "method: move the class beside the JNI layer that implements it (<component>/jni/java; a "
                         "probe library only tests load goes to <component>/testing/ with its class), record it on "
                         "that library with sys_java_interface and take it in tests with JAVA_OF")


# The repository whose build helpers the fixture builds below use.
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def build_tool(name, variable):
    """The program the build names in `variable` (the test's environment), else the one on PATH."""
    path = os.environ.get(variable) or shutil.which(name)
    if not path:
        raise AssertionError(f"{name} is needed to configure the fixture builds (set {variable})")
    return path


class FixtureBuild:
    """A small CMake project over the repository's build helpers, written into a
    folder of its own and configured (and built) in another, which it keeps for
    its next configuration: the compiler is looked for once."""

    def __init__(self):
        self.source = tempfile.mkdtemp()
        self.build = tempfile.mkdtemp()

    def remove(self):
        shutil.rmtree(self.source, ignore_errors=True)
        shutil.rmtree(self.build, ignore_errors=True)

    def write(self, files):
        shutil.rmtree(self.source)
        os.makedirs(self.source)
        for path, text in files.items():
            os.makedirs(os.path.join(self.source, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(self.source, path), "w", encoding="utf-8") as f:
                f.write(text.replace("{repository}", REPOSITORY))

    def configure(self, *options):
        return subprocess.run([build_tool("cmake", "LAYOUT_CMAKE"), "-S", self.source, "-B", self.build, "-G", "Ninja",
                               f"-DCMAKE_MAKE_PROGRAM={build_tool('ninja', 'LAYOUT_NINJA')}", *options],
                              capture_output=True, text=True)

    def run(self, *command):
        return subprocess.run(list(command), capture_output=True, text=True, cwd=self.build)

    def read(self, path):
        with open(os.path.join(self.build, path), encoding="utf-8") as f:
            return f.read()


def one_line(text):
    """CMake's message as one line: its wrapping and indentation undone."""
    return re.sub(r"\s+", " ", text)


# A deliverable "ship" whose shipped library is declared between its components.
SHIPPING = {
    "CMakeLists.txt": ("cmake_minimum_required(VERSION 3.25)\nproject(fixture CXX)\n"
                       "list(APPEND CMAKE_MODULE_PATH {repository}/cmake)\ninclude(Library)\n"
                       "add_subdirectory(ship)\n"),
    "ship/CMakeLists.txt": ("add_subdirectory(early)\nsys_add_library(ship SHARED ship.cc)\nsys_ship_library(ship)\n"
                            "add_subdirectory(late)\n"
                            "sys_add_library(ship_probe TESTING STATIC tests/probe.cc)\n"),
    "ship/ship.cc": 'extern "C" int ship_entry() { return 0; }\n',
    "ship/early/CMakeLists.txt": "sys_add_library(ship_early STATIC early.cc)\n",
    "ship/early/early.cc": 'extern "C" int ship_early_entry() { return 1; }\n',
    "ship/late/CMakeLists.txt": "sys_add_library(ship_late STATIC late.cc)\n",
    "ship/late/late.cc": 'extern "C" int ship_late_entry() { return 2; }\n',
    "ship/tests/probe.cc": 'extern "C" int ship_probe_entry() { return 3; }\n',
}

# The app's registration of agents and views, over the repository's helpers: a
# deployment declared before the agents, agent a (two units) and agent b with a
# library of views, and a manifest that lists both, b first in the group.
DEPLOYMENT = {
    "CMakeLists.txt": ("cmake_minimum_required(VERSION 3.25)\nproject(fixture CXX)\n"
                       "list(APPEND CMAKE_MODULE_PATH {repository}/cmake)\ninclude(Library)\n"
                       "add_subdirectory(dockui)\n"
                       "get_target_property(links dockui_deployment LINK_LIBRARIES)\n"
                       'file(WRITE ${CMAKE_BINARY_DIR}/links.txt "${links}")\n'),
    "dockui/CMakeLists.txt": ("include({repository}/dockui/framework/Ferrane.cmake)\n"
                              "add_subdirectory(deployment)\nadd_subdirectory(a)\nadd_subdirectory(b)\n"),
    "dockui/deployment/CMakeLists.txt": (
        "sys_add_library(dockui_deployment STATIC d.cc)\n"
        "include({repository}/dockui/shell/deployment/Registrations.cmake)\n"
        "dockui_deployment_tables(dockui_deployment SOURCE ${CMAKE_CURRENT_BINARY_DIR}/registrations.cc\n"
        "  MANIFEST m.textproto MESSAGE ferrane_build.StoredDeploymentManifest PROTO ferrane_build/stored_manifest.proto\n"
        "  IMPORT_DIRS {repository}/dockui/shell/deployment/manifest_schema {repository}/dockui/framework/proto)\n"),
    "dockui/deployment/d.cc": "",
    "dockui/deployment/m.textproto": (
        'id: "deployment:fixture"\n'
        'isolateAllocation { agentGroup { id: "default-isolate" agentId { id: "agent:fixture.b.b" } '
        'agentId { id: "agent:fixture.a.a" } } }\n'
        'agentManifest { id { id: "agent:fixture.a.a" } }\n'
        'agentManifest {\n  # b shows its view\n  viewRegistration { viewTypeId: "BView (/fixture.b/lib/src/b_view)" }\n'
        '  id { id: "agent:fixture.b.b" }\n}\n'),
    "dockui/a/CMakeLists.txt": "ferrane_injector_library(dockui_a_agent INJECT a.inject\n  UNITS a_impl a MAIN_UNIT a)\n",
    "dockui/a/a.inject": "agent fixture.a a\nnamespace fixture::a::agent\nmodule AModule\n",
    "dockui/b/CMakeLists.txt": ("ferrane_injector_library(dockui_b_agent INJECT b.inject\n  UNITS b)\n"
                                "ferrane_injector_library(dockui_b_views INJECT b_views.inject\n  SHOWN_BY b)\n"),
    "dockui/b/b.inject": "agent fixture.b b\nnamespace fixture::b::agent\nmodule BModule\n",
    "dockui/b/b_views.inject": ("agent fixture.b b_views\nnamespace fixture::b\ninner\n"
                                "view BView fixture.b src/b_view M host=fixture::b::BViewHost  # shown by b\n"
                                "view PlainView fixture.b src/plain_view M\n"),
}


class BuildChecksCatchWhatTheyAreFor(unittest.TestCase):
    """The configuration's own rules, each on a small build over the repository's
    helpers, so that a rule the build no longer keeps fails here."""

    @classmethod
    def setUpClass(cls):
        cls.fixture = FixtureBuild()
        cls.addClassCleanup(cls.fixture.remove)

    def configure(self, files):
        self.fixture.write(files)
        return self.fixture.configure(f"-DProtobuf_PROTOC_EXECUTABLE={build_tool('protoc', 'LAYOUT_PROTOC')}",
                                      f"-DProtobuf_INCLUDE_DIR={os.environ.get('LAYOUT_PROTOBUF_INCLUDE', '/usr/include')}")

    def test_shipping_takes_the_components_declared_after_the_ship_line(self):
        shipping = FixtureBuild()
        self.addCleanup(shipping.remove)
        shipping.write(SHIPPING)
        configured = shipping.configure()
        self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
        built = shipping.run(build_tool("ninja", "LAYOUT_NINJA"), "ship")
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
        symbols = shipping.run(build_tool("nm", "LAYOUT_NM"), "-D", "--defined-only", "ship/libship.so").stdout
        exported = {line.split()[-1] for line in symbols.splitlines() if line.strip()}
        self.assertTrue({"ship_entry", "ship_early_entry", "ship_late_entry"} <= exported, symbols)
        self.assertNotIn("ship_probe_entry", exported)

    def test_the_deployment_table_comes_from_the_build_lines_in_the_manifests_order(self):
        configured = self.configure(DEPLOYMENT)
        self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
        table = self.fixture.read("dockui/deployment/registrations.cc")
        rows = re.findall(r"^\s+(Agent\(.*\)|\{.*\}),$", table, re.M)
        self.assertEqual(rows, [
            'Agent(::fixture::b::agent::agentId(), {"b"}, "b", &::fixture::b::agent::exportInterfaces)',
            'Agent(::fixture::a::agent::agentId(), {"a_impl", "a"}, "a", &::fixture::a::agent::exportInterfaces)',
            '{"BView", "fixture.b", "src/b_view", "b", &::fixture::b::bViewFactory}'])
        for header in ["dockui/a/a.interface_exports.ferrane.h", "dockui/b/b.interface_exports.ferrane.h",
                       "dockui/b/b_views.view_types.ferrane.h"]:
            self.assertIn(f'#include "{header}"', table)
        # The link list, less the markers of a link made from another folder.
        links = [item for item in self.fixture.read("links.txt").split(";") if not item.startswith("::@")]
        self.assertEqual(sorted(links), ["dockui_a_agent", "dockui_b_agent", "dockui_b_views"])

    def test_an_agent_or_view_on_two_build_lines_stops_the_configuration(self):
        cases = [
            ("agent", {"dockui/b/CMakeLists.txt": DEPLOYMENT["dockui/b/CMakeLists.txt"] +
                       "ferrane_injector_library(dockui_b_again INJECT again/a.inject\n  UNITS a)\n",
                       "dockui/b/again/a.inject": DEPLOYMENT["dockui/a/a.inject"]},
             "the agent agent:fixture.a.a has two build lines: dockui_a_agent (dockui/a/CMakeLists.txt) and "
             "dockui_b_again (dockui/b/CMakeLists.txt)"),
            ("view", {"dockui/a/CMakeLists.txt": DEPLOYMENT["dockui/a/CMakeLists.txt"] +
                      "ferrane_injector_library(dockui_a_views INJECT a_views.inject\n  SHOWN_BY b)\n",
                      "dockui/a/a_views.inject": DEPLOYMENT["dockui/b/b_views.inject"].replace("b_views", "a_views")},
             "the view BView (BView|fixture.b|src/b_view) has two build lines: dockui_a_views "
             "(dockui/a/CMakeLists.txt) and dockui_b_views (dockui/b/CMakeLists.txt)"),
        ]
        for what, changes, message in cases:
            with self.subTest(what):
                configured = self.configure(dict(DEPLOYMENT, **changes))
                self.assertNotEqual(configured.returncode, 0)
                self.assertIn(message, one_line(configured.stderr))

    def test_a_registration_and_the_manifest_that_disagree_stop_the_configuration(self):
        manifest = DEPLOYMENT["dockui/deployment/m.textproto"]
        cases = [
            ("an agent without its entry, an entry without its agent",
             {"dockui/deployment/m.textproto": manifest.replace("fixture.a.a", "fixture.z.z")},
             ["agent:fixture.a.a (dockui_a_agent (dockui/a/CMakeLists.txt)) has no entry in "
              "dockui/deployment/m.textproto: add its agentManifest entry",
              "dockui/deployment/m.textproto lists the agent agent:fixture.z.z, which no build line registers"]),
            ("a view the entry lists and no line shows, a view a line shows and the entry does not list",
             {"dockui/deployment/m.textproto": manifest.replace("BView (/fixture.b/", "CView (/fixture.b/")},
             ['dockui/deployment/m.textproto: the entry for agent:fixture.b.b lists the view "CView (/fixture.b/…)", '
              "which no build line shows for it: give the view's library SHOWN_BY b",
              'dockui_b_views (dockui/b/CMakeLists.txt) shows the view "BView (/fixture.b/…)" for agent:fixture.b.b, '
              "whose entry in dockui/deployment/m.textproto does not list it: add its viewRegistration"]),
            ("a view shown by no registered agent",
             {"dockui/b/CMakeLists.txt": DEPLOYMENT["dockui/b/CMakeLists.txt"].replace("SHOWN_BY b", "SHOWN_BY c")},
             ["dockui_b_views (dockui/b/CMakeLists.txt): SHOWN_BY c names no registered agent"]),
            ("an agent library that registers nothing",
             {"dockui/a/CMakeLists.txt": "ferrane_injector_library(dockui_a_agent INJECT a.inject)\n"},
             ["dockui_a_agent (dockui/a/CMakeLists.txt) declares the agent agent:fixture.a.a (dockui/a/a.inject) "
              "but does not register it: give it UNITS"]),
            ("views that no agent shows",
             {"dockui/b/CMakeLists.txt": DEPLOYMENT["dockui/b/CMakeLists.txt"].replace("\n  SHOWN_BY b", "")},
             ["dockui_b_views (dockui/b/CMakeLists.txt) declares views (dockui/b/b_views.inject) but shows them for "
              "no agent: give it SHOWN_BY"]),
        ]
        for what, changes, messages in cases:
            with self.subTest(what):
                configured = self.configure(dict(DEPLOYMENT, **changes))
                self.assertNotEqual(configured.returncode, 0)
                for message in messages:
                    self.assertIn(message, one_line(configured.stderr))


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
        print(f"FAILED: {len(faults)} faults of the layout")
        return 1
    print("every include, include/ folder, target name and dockui namespace follows the layout; "
          "no library is listed by hand, the build's helpers include no deliverable's header and name no "
          "product target, no test repeats its folder as its label, no test header is shared across "
          "components, every testing/ folder's doubles are in the namespace of what they stand in for, "
          "product code drops no result with a cast to void, every component's CMakeLists.txt lies beside its "
          "sources and compiles none from another folder, and no class under tests/ declares a native method; "
          "the configuration's own rules hold on their fixture builds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
