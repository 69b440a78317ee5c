#!/usr/bin/env python3
"""Fails when Tests/ does not mirror the code it tests: a test source in a folder
with no counterpart under Source/ (Tests/A/B is Source/A/B) or Tools/
(Tests/Tools/X is Tools/X), or a FooTests.cpp whose subject, Foo.h or Foo.cpp,
lives in exactly one folder and that folder is not the one its test mirrors.
A subject found in several folders, or in none, leaves the test where it is.

    scripts/check-test-mirror.py [--root DIR]
"""
import argparse
import os
import sys

# Folders under Tests/ that mirror nothing, with their inner folders: shared
# test helpers, the whole application as main assembles it and the checks of
# the floors. A folder named Support or Fixtures at any depth holds helpers,
# probes and data of the tests beside it.
EXCEPTIONS = ('Support', 'App/Assembled', 'Layers')
HELPER_FOLDERS = ('Support', 'Fixtures')

TEST_SOURCES = ('.cpp', '.h', '.c')
SUBJECT_SOURCES = ('.h', '.cpp')
SUFFIX = 'Tests'


def parts(folder):
    return [part for part in folder.split('/') if part]


def excepted(folder):
    if set(parts(folder)) & set(HELPER_FOLDERS):
        return True
    return any(folder == name or folder.startswith(name + '/') for name in EXCEPTIONS)


def mirrored(folder):
    """The code folder (relative to the root) that the test folder `folder`
    (relative to Tests/) stands for."""
    if folder == 'Tools' or folder.startswith('Tools/'):
        return folder
    return os.path.join('Source', folder) if folder else 'Source'


def test_folder(code_folder):
    """Where the tests of `code_folder` (relative to the root) belong."""
    if code_folder.startswith('Source/'):
        return 'Tests/' + code_folder[len('Source/'):]
    return 'Tests/' + code_folder


def subject_homes(root):
    """Each file name without its extension -> the folders (relative to the root)
    of Source/ and Tools/ that hold a header or source of that name."""
    homes = {}
    for top in ('Source', 'Tools'):
        for directory, subdirs, files in os.walk(os.path.join(root, top)):
            subdirs.sort()
            folder = os.path.relpath(directory, root).replace(os.sep, '/')
            for name in files:
                stem, extension = os.path.splitext(name)
                if extension in SUBJECT_SOURCES:
                    homes.setdefault(stem, set()).add(folder)
    return homes


def check(root):
    failures = []
    homes = subject_homes(root)
    tests = os.path.join(root, 'Tests')
    for directory, subdirs, files in os.walk(tests):
        subdirs.sort()
        folder = os.path.relpath(directory, tests).replace(os.sep, '/')
        folder = '' if folder == '.' else folder
        if excepted(folder):
            continue
        sources = sorted(name for name in files if os.path.splitext(name)[1] in TEST_SOURCES)
        if not sources:
            continue
        shown = f'Tests/{folder}' if folder else 'Tests'
        code = mirrored(folder)
        if not folder or not os.path.isdir(os.path.join(root, code)):
            failures.append(f'{shown} has no counterpart {code}/ ({", ".join(sources)})')
            continue
        for name in sources:
            stem, extension = os.path.splitext(name)
            if extension != '.cpp' or not stem.endswith(SUFFIX) or stem == SUFFIX:
                continue
            subject = stem[:-len(SUFFIX)]
            found = homes.get(subject, set())
            if len(found) == 1 and code not in found:
                home = next(iter(found))
                failures.append(f'{shown}/{name} tests {home}/{subject}: it belongs in {test_folder(home)}/')
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    args = parser.parse_args()
    failures = check(os.path.abspath(args.root))
    for failure in failures:
        print(f'test mirror: {failure}', file=sys.stderr)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
