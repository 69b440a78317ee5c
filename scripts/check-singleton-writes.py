#!/usr/bin/env python3
"""Fails when code writes into a singleton of another floor: a member of
`X::shared()`, `X::standard...()` or the hook behind `X::handler()`, whether
written at once (`X::shared().member = ...`) or through a reference taken
from it (`auto& x = X::shared(); x.member = ...`). A feature that needs
services or hooks is handed them (a constructor argument, an install()
argument, a context object) by the composition root; nobody fills another
floor's globals in. The composition root (`Source/App`, `Source/App/Root`)
writes into no singleton outside its own folder at all.

A floor is a folder right under Source (Dock, Widgets, ...), or Tools.

    scripts/check-singleton-writes.py [--root DIR]
"""
import argparse
import os
import re
import sys

CODE = ('.h', '.cpp')
ACCESSOR = r'(?:shared|standard\w*|handler)'
# `X::shared().a.b = ...` and `X::handler() = ...`.
DIRECT = re.compile(r'\b([A-Z]\w*)::(' + ACCESSOR + r')\(\)((?:\.\w+)*)\s*=(?!=)')
# `auto& x = X::shared();` (a const reference only reads).
ALIAS = re.compile(r'(?<!const )\b(?:auto|[A-Z]\w*)\s*&\s*(\w+)\s*=\s*([A-Z]\w*)::(' + ACCESSOR + r')\(\)\s*;')
DEFINITION = re.compile(r'\b(?:class|struct|namespace)\s+(?:\w+::)*([A-Z]\w*)\b(?!\s*;)')
# The composition root: main and Root.
ROOT_FOLDERS = ('App', 'App/Root')

ALLOWED = {
    # The Menu Bar page reorders the strip's own store: the user's data, not a hook.
    'MenuBarWidgetStore::shared().order',
}


def code_files(root):
    """(path relative to root, folder under Source or Tools/...) of every header and source."""
    for top in ('Source', 'Tools'):
        for directory, subdirs, files in os.walk(os.path.join(root, top)):
            subdirs.sort()
            rel = os.path.relpath(directory, root)
            folder = rel[len('Source/'):] if rel.startswith('Source/') else ('' if rel == 'Source' else rel)
            for name in sorted(files):
                if name.endswith(CODE):
                    yield os.path.join(rel, name), folder


def floor_of(folder):
    return folder.split('/', 1)[0] if folder else ''


def strip_comments(text):
    """Comments become blanks of the same lines, so that line numbers hold."""
    def blank(match):
        return re.sub(r'[^\n]', ' ', match.group(0))
    return re.sub(r'//[^\n]*|/\*.*?\*/', blank, text, flags=re.S)


def owners(texts):
    """Name -> the folder of the header that defines it, preferring the header that declares its accessor."""
    found, preferred = {}, {}
    for (file, folder), text in texts.items():
        if not file.endswith('.h'):
            continue
        for name in DEFINITION.findall(text):
            found.setdefault(name, folder)
            if re.search(r'&\s*' + ACCESSOR + r'\(\)', text):
                preferred.setdefault(name, folder)
    return {**found, **preferred}


def aliases(text):
    """(end of the declaration, variable, name, accessor, member path) of every reference into a singleton,
    also those taken from another such reference (`auto& about = pages.about;`)."""
    found = [(m.end(), m.group(1), m.group(2), m.group(3), '') for m in ALIAS.finditer(text)]
    todo = list(found)
    while todo:
        start, variable, name, accessor, path = todo.pop()
        inner = re.compile(r'(?<!const )\b(?:auto|[A-Z]\w*)\s*&\s*(\w+)\s*=\s*' + variable + r'((?:\.\w+)+)\s*;')
        for match in inner.finditer(text, start):
            alias = (match.end(), match.group(1), name, accessor, path + match.group(2))
            found.append(alias)
            todo.append(alias)
    return found


def writes(text):
    """(line, name, accessor, member) of every write into a singleton."""
    for match in DIRECT.finditer(text):
        yield text.count('\n', 0, match.start()) + 1, match.group(1), match.group(2), match.group(3)
    for start, variable, name, accessor, path in aliases(text):
        for match in re.compile(r'(?<![\w.>])' + variable + r'((?:\.\w+)+)\s*=(?!=)').finditer(text, start):
            yield text.count('\n', 0, match.start()) + 1, name, accessor, path + match.group(1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    args = parser.parse_args()
    root = os.path.abspath(args.root)

    texts = {}
    for file, folder in code_files(root):
        with open(os.path.join(root, file), encoding='utf-8', errors='replace') as source:
            texts[(file, folder)] = strip_comments(source.read())
    homes = owners(texts)

    failures = []
    for (file, folder), text in texts.items():
        for line, name, accessor, member in writes(text):
            home = homes.get(name)
            if home is None or home == folder:
                continue
            written = f'{name}::{accessor}(){member}'
            if written in ALLOWED:
                continue
            if folder in ROOT_FOLDERS:
                failures.append(f'{file}:{line}: the composition root assigns into {written}, a singleton of '
                                f'{home}: hand it to what uses it instead')
            elif floor_of(home) != floor_of(folder):
                failures.append(f'{file}:{line}: {folder} assigns into {written}, a singleton of another floor '
                                f'({home}): hand it in instead')

    for failure in failures:
        print(f'singletons: {failure}', file=sys.stderr)
    if failures:
        print(f'singletons: {len(failures)} written from outside', file=sys.stderr)
        return 1
    print('singletons: written only by their own floor')
    return 0


if __name__ == '__main__':
    sys.exit(main())
