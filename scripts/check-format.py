#!/usr/bin/env python3
"""Fails when a C or C++ file of the tree is not as clang-format (with the root's
.clang-format, includes in order) would write it, and names the files.

    scripts/check-format.py [--root DIR] [--fix]

--fix rewrites the files in place instead.
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys

FOLDERS = ('Source', 'Tools', 'Tests', 'Benchmarks', 'Fuzz')
CODE = ('.h', '.hpp', '.c', '.cpp')
# Files per clang-format run: few enough that every core gets a share.
BATCH = 40


def code_files(root):
    for folder in FOLDERS:
        for directory, subfolders, files in os.walk(os.path.join(root, folder)):
            subfolders.sort()
            for name in sorted(files):
                if name.endswith(CODE):
                    yield os.path.relpath(os.path.join(directory, name), root)


def unformatted(root, tool, batch):
    """The files of `batch` that clang-format would change."""
    run = subprocess.run([tool, '--dry-run', '-Werror', '--ferror-limit=1', *batch], cwd=root,
                         capture_output=True, text=True)
    if run.returncode == 0:
        return []
    found = []
    for line in run.stderr.splitlines():
        # "Source/X.cpp:12:3: error: code should be clang-formatted [-Wclang-format-violations]"
        if 'clang-format-violations' in line:
            path = line.split(':', 1)[0]
            if path not in found:
                found.append(path)
    if not found:
        raise RuntimeError(run.stderr.strip() or f'{tool} failed with {run.returncode}')
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    parser.add_argument('--fix', action='store_true')
    arguments = parser.parse_args()
    root = os.path.abspath(arguments.root)
    tool = shutil.which('clang-format')
    if not tool:
        print('clang-format is not installed (scripts/setup.sh installs it).', file=sys.stderr)
        return 1
    files = list(code_files(root))
    batches = [files[i:i + BATCH] for i in range(0, len(files), BATCH)]
    if arguments.fix:
        for batch in batches:
            subprocess.run([tool, '-i', *batch], cwd=root, check=True)
        return 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        found = [path for paths in pool.map(lambda batch: unformatted(root, tool, batch), batches) for path in paths]
    if found:
        print(f'{len(found)} of {len(files)} files are not formatted; scripts/check-format.py --fix formats them:',
              file=sys.stderr)
        for path in found:
            print(f'  {path}', file=sys.stderr)
        return 1
    print(f'{len(files)} files formatted.')
    return 0


if __name__ == '__main__':
    sys.exit(main())
