#!/usr/bin/env python3
"""Sources compiled together in one unity batch must not see each other's
file-local declarations.

A unity batch is one translation unit, so what one source keeps to itself (an
anonymous namespace, a namespace-scope static, a using-directive, a macro) reaches
the sources after it. Most clashes fail to compile; these do not, and change what
the code does:
  - two file-local functions of one name but different parameters: they become
    overloads, and a call in one source can pick the other's function;
  - a using-directive (other than the test framework's or a literals namespace)
    before another source: that source's unqualified names can resolve elsewhere;
  - a macro defined and never undefined before another source.
A batch where one of these is found fails the check: the target belongs in
_SYS_UNITY_APART (cmake/BuildRoles.cmake); a test target may rename the name
instead, product code keeps its names. A batch of test code also fails when it
holds a source that a product target compiles (build-roles.txt lists them):
such a source compiles alone wherever it is compiled, so that no batch of test
code asks for names in product code.

  unity_batches_test.py <build dir>
The scanner reads declarations, not a full C++ grammar: it knows namespaces,
braces, parentheses and templates, which is what file-scope declarations need.
It checks itself on small fixtures first, so a scanner that finds nothing fails.
"""
import collections
import os
import re
import sys
import tempfile

TOKEN = re.compile(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'|[A-Za-z_]\w*|::|\S')
IDENT = re.compile(r'[A-Za-z_~]\w*$')
# Brought in alike by nearly every test source; harmless when it reaches another.
SHARED_USING = re.compile(r'using namespace ((::)?testing|std::(\w+_)?literals)$')
QUALIFIERS = {'static', 'inline', 'constexpr', 'const', 'constinit', 'extern', 'volatile', 'thread_local'}


def strip(text):
    text = re.sub(r'R"(\w*)\((.|\n)*?\)\1"', '""', text)
    text = re.sub(r'//[^\n]*|/\*(.|\n)*?\*/', ' ', text)
    return re.sub(r'^\s*#(?:[^\n]*\\\n)*[^\n]*', ' ', text, flags=re.M)


def drop_template_heads(t):
    while t and t[0] == 'template':
        i, depth = 1, 0
        while i < len(t):
            if t[i] == '<':
                depth += 1
            elif t[i] == '>':
                depth -= 1
                if depth == 0:
                    break
            i += 1
        t = t[i + 1:]
    return t


def declared(stmt):
    """(name, function signature or None) of one namespace-scope declaration."""
    t = [x for x in drop_template_heads(list(stmt)) if x not in QUALIFIERS]
    if not t:
        return None, None
    if t[0] == 'using':
        if len(t) > 1 and t[1] == 'namespace':
            return 'using namespace ' + ''.join(t[2:]), None
        return None, None  # a using-declaration or alias: a repeat is the same thing
    if t[0] in ('class', 'struct', 'union', 'enum'):
        names = [x for x in t[1:] if IDENT.match(x) and x not in ('class', 'struct', 'final', 'alignas')]
        return (names[0] if names else None), None
    if re.match(r'[A-Z][A-Z0-9_]+$', t[0]) and len(t) > 2 and t[1] == '(':
        # gmock's matcher and action macros define functions named by their first argument
        if t[0].startswith(('MATCHER', 'ACTION')):
            return t[2], ' '.join(t)
        return None, None
    depth = 0
    for i, x in enumerate(t):
        if x == '<':
            depth += 1
        elif x == '>':
            depth -= 1
        elif depth == 0 and x == '(' and i > 0 and IDENT.match(t[i - 1]) and t[i - 1] not in ('alignas', 'decltype'):
            name = t[i - 1]
            if i > 1 and t[i - 2] == 'operator':
                name = 'operator' + name
            return name, ' '.join(t)
        elif depth == 0 and x in ('=', '[', '{') and i > 0:
            return (t[i - 1] if IDENT.match(t[i - 1]) else None), None
    names = [x for x in t if IDENT.match(x)]
    return (names[-1] if names else None), None


def file_locals(text):
    """{name: signature} of what a source declares for itself alone."""
    toks = TOKEN.findall(strip(text))
    found, scopes, stmt, i = {}, [], [], 0

    def keep(stmt):
        if any(s == 'anonymous' for s in scopes) or 'static' in stmt[:3] or stmt[:2] == ['using', 'namespace']:
            name, sig = declared(stmt)
            if name:
                found.setdefault(name, sig)

    while i < len(toks):
        x = toks[i]
        if x == '}':
            if scopes:
                scopes.pop()
            stmt, i = [], i + 1
        elif x == '{':
            if stmt[:1] == ['namespace']:
                scopes.append('anonymous' if len(stmt) == 1 else 'named')
                i += 1
            elif stmt[:1] == ['extern']:
                scopes.append('named')
                i += 1
            else:
                if stmt:
                    keep(stmt)
                depth, i = 1, i + 1  # a body or an initialiser: skip it whole
                while i < len(toks) and depth:
                    depth += {'{': 1, '}': -1}.get(toks[i], 0)
                    i += 1
            stmt = []
        elif x == ';':
            if stmt:
                keep(stmt)
            stmt, i = [], i + 1
        elif x == '(':
            depth = 0
            while i < len(toks):
                stmt.append(toks[i])
                depth += {'(': 1, ')': -1}.get(toks[i], 0)
                i += 1
                if depth == 0:
                    break
        else:
            stmt.append(x)
            i += 1
    return found


def leaked_macros(text):
    undone = set(re.findall(r'^\s*#\s*undef\s+(\w+)', text, re.M))
    return sorted(set(re.findall(r'^\s*#\s*define\s+(\w+)', text, re.M)) - undone)


def batch_problems(sources):
    """What the sources of one batch (in their order) would wrongly share."""
    problems, functions = [], collections.defaultdict(list)
    for k, path in enumerate(sources):
        if not os.path.exists(path):
            problems.append(f'{path} does not exist (build the tree first)')
            continue
        with open(path, errors='replace') as f:
            text = f.read()
        base = os.path.basename(path)
        last = k == len(sources) - 1
        for name, sig in file_locals(text).items():
            if name.startswith('using namespace'):
                if not last and not SHARED_USING.match(name):
                    problems.append(f'{name} in {base} reaches the sources after it')
            else:
                functions[name].append((base, sig))
        if not last:
            problems += [f'macro {m} of {base} reaches the sources after it' for m in leaked_macros(text)]
    for name, where in sorted(functions.items()):
        if len(where) > 1 and any(sig for _, sig in where) and len({sig for _, sig in where}) > 1:
            problems.append(f'file-local {name} in ' + ', '.join(b for b, _ in where))
    return problems


def product_targets(root):
    """The product targets that build-roles.txt lists."""
    with open(os.path.join(root, 'build-roles.txt')) as f:
        text = f.read()
    section = text.split('# product', 1)[1].split('\n# test code', 1)[0]
    return set(section.splitlines()[1:]) - {''}


def compiled_by(ninja, targets):
    """{source or batch: target} of what the given targets compile, from the
    compile statements of build.ninja (objects under CMakeFiles/<target>.dir)."""
    found = {}
    for target, source in re.findall(r'^build \S*?CMakeFiles/([^/\s]+)\.dir/\S+\.o: CXX_COMPILER__\S+ (\S+)',
                                     ninja, re.M):
        if target in targets:
            found[source] = target
    return found


def self_test():
    cases = [
        # (sources, expected number of problems)
        ({'a.cc': 'namespace { int Scale(int v) { return v; } }',
          'b.cc': 'namespace { double Scale(double v) { return v * 2; } }'}, 1),
        ({'a.cc': 'static int Helper(int);', 'b.cc': 'static int Helper(long x) { return 1; }'}, 1),
        ({'a.cc': 'namespace x { namespace { namespace wv = ::web; using ::base::Ref; } }',
          'b.cc': 'namespace { namespace wv = ::web; using ::base::Ref; }'}, 0),
        ({'a.cc': 'using namespace product::detail;\nint f() { return 0; }', 'b.cc': 'int g();'}, 1),
        ({'a.cc': 'using namespace ::testing;\nusing namespace std::chrono_literals;', 'b.cc': ''}, 0),
        ({'a.cc': '#define STEP(x) x\n', 'b.cc': ''}, 1),
        ({'a.cc': '#define STEP(x) x\nint y = STEP(1);\n#undef STEP\n', 'b.cc': ''}, 0),
        ({'a.cc': 'namespace { struct Fixture {}; }\nclass Public { int Scale(int); };',
          'b.cc': 'namespace { int Scale(double d) { return 0; } }'}, 0),
    ]
    with tempfile.TemporaryDirectory() as d:
        for n, (files, expected) in enumerate(cases):
            paths = []
            for name, text in files.items():
                p = os.path.join(d, f'{n}_{name}')
                with open(p, 'w') as f:
                    f.write(text)
                paths.append(p)
            got = batch_problems(paths)
            if len(got) != expected:
                print(f'FAILED: fixture {n}: expected {expected} problems, found {got}')
                return False
    ninja = ('build a/CMakeFiles/lib.x.dir/x.cc.o: CXX_COMPILER__lib.2ex_RelWithDebInfo /s/a/x.cc | pch\n'
             'build a/CMakeFiles/lib_y.dir/Unity/unity_0_cxx.cxx.o: CXX_COMPILER__lib_y_unscanned_Debug /b/u.cxx\n'
             'build a/CMakeFiles/lib_y_test.dir/t.cc.o: CXX_COMPILER__lib_y_test_RelWithDebInfo /s/a/t.cc\n')
    got = compiled_by(ninja, {'lib.x', 'lib_y'})
    if got != {'/s/a/x.cc': 'lib.x', '/b/u.cxx': 'lib_y'}:
        print(f'FAILED: product sources of the fixture: {got}')
        return False
    return True


def main():
    if not self_test():
        return 1
    root = sys.argv[1]
    with open(os.path.join(root, 'build.ninja')) as f:
        ninja = f.read()
    units = {}  # batch: (target, sources)
    for top, _, files in os.walk(root):
        if os.path.basename(top) != 'Unity':
            continue
        for name in sorted(files):
            unit = os.path.join(top, name)
            # Stale batches of a target no longer built together are not compiled.
            if not re.match(r'unity_\d+_cxx\.cxx$', name) or os.path.relpath(unit, root) not in ninja:
                continue
            with open(unit) as f:
                sources = re.findall(r'#include "([^"]+)"', f.read())
            units[unit] = (re.search(r'CMakeFiles/([^/]+)\.dir', unit).group(1), sources)
    product = product_targets(root)
    product_sources = set()
    for source in compiled_by(ninja, product):
        product_sources.update(units[source][1] if source in units else [source])
    if product and not product_sources:
        print('FAILED: build.ninja compiles nothing of the product targets in build-roles.txt')
        return 1
    failed = 0
    for unit, (target, sources) in sorted(units.items()):
        problems = batch_problems(sources) if len(sources) > 1 else []
        if target not in product:
            problems += [f'{os.path.basename(s)} is product code' for s in sources if s in product_sources]
        if problems:
            failed += 1
            print(f'{target} ({os.path.basename(unit)}): ' + '; '.join(problems))
    print(f'{len(units)} unity batches, {failed} that fail the check')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
