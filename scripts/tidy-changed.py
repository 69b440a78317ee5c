#!/usr/bin/env python3
"""Runs clang-tidy (the checks in .clang-tidy) on the C++ sources changed since a base commit.

    scripts/tidy-changed.py [--base COMMIT] [--build build/dev] [--jobs N] [FILE...]

The base is, in order: where HEAD left --base or HARBEX_TIDY_BASE; where HEAD
left main (the merge base with origin/main or main) when HEAD is not on it;
else HEAD's first parent, the commit landed before it. A shallow clone that holds HEAD alone has
nothing to compare with and is skipped. Files named on the command line are
checked instead of the changed ones.

The compile commands come from the build folder's compile_commands.json. With
unity builds a source is compiled inside its batch file, so it is checked with
its batch's command.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCES = (".cpp", ".cc")
FOLDERS = ("Source/", "Tests/", "Benchmarks/", "Tools/", "Fuzz/")


def git(*args):
    return subprocess.run(["git", *args], cwd=ROOT, capture_output=True, text=True)


def commit(ref):
    found = git("rev-parse", "--verify", "-q", ref + "^{commit}")
    return found.stdout.strip() if found.returncode == 0 else None


def base_commit(asked):
    if asked:
        # Only what this side changed, not what the base gained since.
        merge_base = git("merge-base", "HEAD", asked).stdout.strip()
        return (merge_base, "where HEAD left " + asked) if merge_base else (asked, "as asked")
    head = commit("HEAD")
    for ref in ("origin/main", "main"):
        if commit(ref):
            merge_base = git("merge-base", "HEAD", ref).stdout.strip()
            if merge_base and merge_base != head:
                return merge_base, "where HEAD left " + ref
    parent = commit("HEAD~1")
    if parent:
        return parent, "HEAD's parent"
    return None, None


def changed_sources(base):
    listed = git("diff", "--name-only", "--diff-filter=ACMR", base, "--")
    if listed.returncode != 0:
        sys.exit("tidy: git diff failed: " + listed.stderr.strip())
    return [name for name in listed.stdout.split()
            if name.endswith(SOURCES) and name.startswith(FOLDERS) and (ROOT / name).is_file()]


def commands_by_source(build):
    """Each source's compile command, the batch's for a source a batch includes."""
    database = build / "compile_commands.json"
    if not database.is_file():
        sys.exit(f"tidy: {database} is missing; configure the build first (cmake --preset dev)")
    result = {}
    for entry in json.loads(database.read_text()):
        file = Path(entry["directory"], entry["file"]).resolve()
        result.setdefault(file, entry)
        if "/Batches/" not in str(file):
            continue
        for line in file.read_text().splitlines():
            if line.startswith('#include "'):
                included = (file.parent / line[len('#include "'):-1]).resolve()
                result[included] = entry
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--base", default=os.environ.get("HARBEX_TIDY_BASE"))
    parser.add_argument("--build", default=str(ROOT / "build/dev"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("files", nargs="*")
    options = parser.parse_args()

    tidy = shutil.which("clang-tidy-14") or shutil.which("clang-tidy")
    if not tidy:
        sys.exit("tidy: clang-tidy is not installed (scripts/setup.sh installs it)")

    if options.files:
        files = options.files
    else:
        base, why = base_commit(options.base)
        if not base:
            print("tidy: HEAD has no parent in this clone; nothing to compare with, nothing checked")
            return 0
        files = changed_sources(base)
        print(f"tidy: {len(files)} changed source(s) since {base[:12]} ({why})")
    if not files:
        return 0

    commands = commands_by_source(Path(options.build).resolve())
    entries, unbuilt = [], []
    for name in files:
        path = (ROOT / name).resolve()
        entry = commands.get(path)
        if not entry:
            unbuilt.append(name)
            continue
        command = entry.get("command") or " ".join(entry["arguments"])
        entries.append({"directory": entry["directory"], "file": str(path),
                        "command": command.replace(entry["file"], str(path))})
    for name in unbuilt:
        print(f"tidy: {name} is in no target of this build; skipped")
    if not entries:
        return 0

    with tempfile.TemporaryDirectory() as folder:
        Path(folder, "compile_commands.json").write_text(json.dumps(entries))

        def check(entry):
            # The compile commands are the compiler's; clang does not know all its warnings.
            run = subprocess.run([tidy, "--quiet", "-p", folder, "--extra-arg=-Wno-unknown-warning-option",
                                  entry["file"]], cwd=ROOT, capture_output=True, text=True)
            return entry["file"], run

        failed = 0
        with ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
            for file, run in pool.map(check, entries):
                if run.returncode != 0:
                    failed += 1
                    print(run.stdout, end="")
                    print("\n".join(line for line in run.stderr.splitlines()
                                    if "warnings generated" not in line and "Suppressed" not in line
                                    and "Use -header-filter" not in line and line.strip()))
    if failed:
        print(f"tidy: {failed} of {len(entries)} file(s) have findings")
        return 1
    print(f"tidy: {len(entries)} file(s) clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
