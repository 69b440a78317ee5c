#!/usr/bin/env python3
"""Fails when the floors break: code that includes a floor above its own, a
loop among folders' includes at any depth, a folder in no floor, a Qt header or
Qt-drawn code where the floors do not allow them, or a model-only program or
tool that loads a Qt library. The floors are Tests/Layers/floors.txt.

    scripts/check-layers.py [--root DIR] [--floors FILE] [--no-programs] [build folder]
"""
import argparse
import fnmatch
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
QT_INCLUDE = re.compile(r'^\s*#\s*include\s+<Q', re.M)
CODE = ('.h', '.cpp')
KEYWORDS = ('qt', 'no-qt', 'allow')


class Floors:
    def __init__(self, path):
        self.path = path
        self.order = {}  # folder ('' for the top) -> its inner floors, highest first
        self.qt, self.no_qt, self.allowed = [], [], []
        stack = []  # (indent, folder)
        for number, line in enumerate(open(path, encoding='utf-8'), 1):
            text = line.split('#', 1)[0].rstrip()
            if not text.strip():
                continue
            words = text.split()
            if words[0] in KEYWORDS:
                if words[0] == 'allow':
                    if len(words) != 3:
                        raise SystemExit(f'{path}:{number}: "allow" takes FROM and TO')
                    self.allowed.append((words[1], words[2]))
                else:
                    (self.qt if words[0] == 'qt' else self.no_qt).extend(words[1:])
                continue
            if len(words) != 1:
                raise SystemExit(f'{path}:{number}: one floor a line')
            indent = len(text) - len(text.lstrip())
            while stack and stack[-1][0] >= indent:
                stack.pop()
            parent = stack[-1][1] if stack else ''
            self.order.setdefault(parent, []).append(words[0])
            if words[0] != '.':
                stack.append((indent, join(parent, words[0])))

    def rank(self, parent, branch):
        """Position of `branch` among `parent`'s floors, 0 highest; None when unordered."""
        names = self.order.get(parent)
        if names is None:
            return None
        if branch in names:
            return names.index(branch)
        return len(names) if branch == '.' else None

    def allows(self, source, target):
        return any(within(source, low) and within(target, high) for low, high in self.allowed)

    def may_include(self, source, target):
        """Whether code in folder `source` may include a header in folder `target`."""
        if self.allows(source, target):
            return True
        a, b = parts(source), parts(target)
        k = 0
        while k < min(len(a), len(b)) and a[k] == b[k]:
            k += 1
        parent = '/'.join(a[:k])
        mine = a[k] if k < len(a) else '.'
        theirs = b[k] if k < len(b) else '.'
        if mine == theirs:
            return True
        rank_mine, rank_theirs = self.rank(parent, mine), self.rank(parent, theirs)
        if self.order.get(parent) is None:
            # Unlisted: a folder's own files sit below its inner folders, which are unordered.
            return mine != '.'
        if rank_mine is None or rank_theirs is None:
            return True  # reported as a folder in no floor
        return rank_mine < rank_theirs

    def may_use_qt(self, folder):
        best = None  # (depth, allowed)
        for patterns, allowed in ((self.qt, True), (self.no_qt, False)):
            for pattern in patterns:
                depth = matching_depth(folder, pattern)
                if depth is not None and (best is None or depth > best[0] or (depth == best[0] and not allowed)):
                    best = (depth, allowed)
        return bool(best and best[1])


def join(parent, name):
    return f'{parent}/{name}' if parent else name


def parts(folder):
    return folder.split('/') if folder else []


def within(folder, prefix):
    return folder == prefix or folder.startswith(prefix + '/')


def matching_depth(folder, pattern):
    """Depth of the deepest ancestor-or-self of `folder` that `pattern` matches."""
    want = pattern.split('/')
    have = parts(folder)
    if len(have) < len(want):
        return None
    if all(fnmatch.fnmatchcase(h, w) for h, w in zip(have, want)):
        return len(want)
    return None


def code_files(root):
    """(path relative to root, folder key) of every header and source of Source and Tools."""
    for top in ('Source', 'Tools'):
        for directory, subdirs, files in os.walk(os.path.join(root, top)):
            subdirs.sort()
            rel = os.path.relpath(directory, root)
            folder = rel[len('Source/'):] if rel.startswith('Source/') else ('' if rel == 'Source' else rel)
            for name in sorted(files):
                if name.endswith(CODE):
                    yield os.path.join(rel, name), folder


def folder_of_include(root, rel_dir, include):
    beside = os.path.normpath(os.path.join(rel_dir, include))
    if os.path.isfile(os.path.join(root, beside)):
        return os.path.dirname(beside)
    source = os.path.normpath(os.path.join('Source', include))
    if os.path.isfile(os.path.join(root, source)):
        folder = os.path.dirname(source)
        return folder[len('Source/'):] if folder.startswith('Source/') else ''
    return None


def cycles(edges):
    """Loops in the folder graph at every depth: (depth, folders, sample includes)."""
    found = []
    deepest = max((len(parts(f)) for edge in edges for f in edge[:2]), default=0)
    for depth in range(1, deepest + 1):
        graph, samples = {}, {}
        for source, target, file, include in edges:
            a, b = '/'.join(parts(source)[:depth]), '/'.join(parts(target)[:depth])
            if a != b:
                graph.setdefault(a, set()).add(b)
                samples.setdefault((a, b), f'{file} includes "{include}"')
        for component in strongly_connected(graph):
            members = set(component)
            shown = [samples[e] for e in sorted(samples) if e[0] in members and e[1] in members]
            found.append((depth, sorted(component), shown))
    return found


def strongly_connected(graph):
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    counter = [0]

    def visit(start):
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter[0]
                    counter[0] += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(graph.get(successor, ())))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    result.append(component)

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return result


def qt_free_programs(build, floors):
    """Programs that must start without Qt: the tools, and every test program but
    those of the UI layer, of views (a folder named UI, Qt or Views), of the
    assembled application (Assembled) and of a folder the floors let use Qt (the
    tests mirror the code they test: Tests/App/Dock is App/Dock's)."""
    programs = ['Tools/StatusLineBridge/harbex-statusline', 'Source/App/Helpers/harbex',
                'Source/App/Helpers/harbex-http']
    tests = os.path.join(build, 'Tests')
    for directory, subdirs, files in os.walk(tests):
        subdirs.sort()
        rel = os.path.relpath(directory, build)
        if {'UI', 'Qt', 'Views', 'Assembled'} & set(rel.split('/')):
            continue
        if rel != 'Tests' and floors.may_use_qt(os.path.relpath(directory, tests)):
            continue
        for name in sorted(files):
            path = os.path.join(directory, name)
            if name.endswith('Tests') and os.access(path, os.X_OK) and os.path.isfile(path):
                programs.append(os.path.join(rel, name))
    return programs


def check_programs(build, floors, fail):
    present = []
    for program in qt_free_programs(build, floors):
        path = os.path.join(build, program)
        if os.access(path, os.X_OK):
            present.append(program)
        else:
            fail(f'{path} is not built')
    if not present:
        return
    needed = needed_libraries([os.path.join(build, p) for p in present])
    for program in present:
        qt = sorted(lib for lib in closure(needed, needed[os.path.join(build, program)]) if lib.startswith('libQt'))
        if qt:
            fail(f'{program} loads Qt: {" ".join(qt)}')


def read_needed(paths):
    """The shared libraries each file names (its NEEDED entries), in one readelf run."""
    out = subprocess.run(['readelf', '-d', '-W'] + paths, capture_output=True, text=True).stdout
    needed, current = {p: [] for p in paths}, paths[0] if len(paths) == 1 else None
    for line in out.splitlines():
        if line.startswith('File: '):
            current = line[len('File: '):].strip()
            needed.setdefault(current, [])
        elif current is not None and '(NEEDED)' in line:
            needed[current].append(line.rsplit('[', 1)[1].rstrip(']'))
    return needed


def needed_libraries(programs):
    """NEEDED entries of the programs and, by name, of every library they bring in,
    so that a Qt library pulled in by another shared library counts too."""
    found = read_needed(programs)
    paths = {}
    for line in subprocess.run(['ldconfig', '-p'], capture_output=True, text=True).stdout.splitlines():
        name, _, path = line.strip().partition(' => ')
        paths.setdefault(name.split(' ', 1)[0], path)
    seen = set()
    while True:
        names = {n for libs in found.values() for n in libs} - seen
        seen |= names
        todo = {n: paths[n] for n in names if n in paths and not n.startswith('libQt')}
        if not todo:
            break
        read = read_needed(sorted(set(todo.values())))
        for name, path in todo.items():
            found[name] = read.get(path, [])
    return found


def closure(needed, libraries):
    result, todo = set(), list(libraries)
    while todo:
        name = todo.pop()
        if name not in result:
            result.add(name)
            todo.extend(needed.get(name, []))
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build', nargs='?', default='build/dev')
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    parser.add_argument('--floors', default=None)
    parser.add_argument('--no-programs', action='store_true')
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    floors_path = args.floors or os.path.join(root, 'Tests/Layers/floors.txt')
    floors = Floors(floors_path)
    build = args.build if os.path.isabs(args.build) else os.path.join(root, args.build)
    failures = []
    fail = failures.append

    edges, folders = [], set()
    for file, folder in code_files(root):
        folders.add(folder)
        text = open(os.path.join(root, file), encoding='utf-8', errors='replace').read()
        rel_dir = os.path.dirname(file)
        for include in INCLUDE.findall(text):
            target = folder_of_include(root, rel_dir, include)
            if target is None or target == folder:
                continue
            edges.append((folder, target, file, include))
            if not floors.may_include(folder, target):
                fail(f'{file} includes "{include}", a floor above {folder or "Source"}')
            elif not floors.may_use_qt(folder) and floors.may_use_qt(target) and not floors.allows(folder, target):
                fail(f'{file} includes "{include}", drawn with Qt, which {folder} may not')
        if QT_INCLUDE.search(text) and not floors.may_use_qt(folder):
            fail(f'{file} includes a Qt header, which {folder} may not')

    # Every folder with code sits in a floor of a listed parent, and every floor is a folder.
    listed = {join(parent, name) for parent, names in floors.order.items() for name in names if name != '.'}
    for folder in sorted(folders):
        for depth in range(1, len(parts(folder)) + 1):
            here = '/'.join(parts(folder)[:depth])
            parent = '/'.join(parts(folder)[:depth - 1])
            if parent in floors.order and here not in listed:
                fail(f'{here} is in no floor of {os.path.relpath(floors_path, root)}')
    having_code = {'/'.join(parts(f)[:d]) for f in folders for d in range(1, len(parts(f)) + 1)}
    for floor in sorted(listed - having_code):
        fail(f'floor {floor} of {os.path.relpath(floors_path, root)} holds no code')

    for depth, component, shown in cycles(edges):
        fail(f'folders include each other at depth {depth}: {" ".join(component)}\n    ' + '\n    '.join(shown))

    if not args.no_programs:
        check_programs(build, floors, fail)

    for failure in dict.fromkeys(failures):
        print(f'layers: {failure}', file=sys.stderr)
    if failures:
        print(f'layers: {len(set(failures))} broken', file=sys.stderr)
        return 1
    print('layers: sound')
    return 0


if __name__ == '__main__':
    sys.exit(main())
