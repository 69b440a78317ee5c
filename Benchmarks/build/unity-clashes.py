#!/usr/bin/env python3
"""Sources that may not compile in the batch a unity build puts them in.

Reads the batches of a configured build folder (its Batches/*.cpp files,
written by cmake/HarbexUnityBuilds.cmake) and, with universal-ctags, what each source defines with internal
linkage: in an anonymous namespace or static at file scope. Two sources of one
batch that define the same name there clash (two functions of one name but
different parameters may make a call ambiguous, so they count too); the later one is printed, relative to the source
folder, one a line, for HARBEX_UNITY_ALONE. A clash through `using namespace`
(an ambiguous name) is not found here; the compiler reports it.

    Benchmarks/build/unity-clashes.py <build dir> <source dir>
"""
import glob
import json
import os
import re
import subprocess
import sys


def internal_definitions(path):
    output = subprocess.run(
        ["ctags", "--output-format=json", "--fields=+sZKnS", "--kinds-C++=fvcsgtu", "-f", "-", path],
        capture_output=True, text=True).stdout
    names = set()
    for line in output.splitlines():
        tag = json.loads(line)
        scope = tag.get("scope", "")
        anonymous = "__anon" in scope.split("::")[-1] if scope else False
        static = tag.get("kind") in ("function", "variable") and not scope and \
            re.match(r"^/\^\s*static\b", tag.get("pattern", "")) is not None
        if not anonymous and not static:
            continue
        names.add(tag["name"])
    return names


def main():
    build, source = sys.argv[1], os.path.realpath(sys.argv[2])
    alone = set()
    # Only the batches the build uses: files of an earlier configuration stay behind.
    with open(os.path.join(build, "build.ninja")) as file:
        used = {os.path.realpath(os.path.join(build, path))
                for path in re.findall(r"(\S+/Batches/[^/\s]+\.cpp)", file.read())}
    for batch in sorted(glob.glob(os.path.join(build, "**", "Batches", "*.cpp"), recursive=True)):
        if os.path.realpath(batch) not in used:
            continue
        with open(batch) as file:
            sources = [os.path.normpath(os.path.join(os.path.dirname(batch), path))
                       for path in re.findall(r'#include "([^"]+\.cpp)"', file.read())]
        seen = {}
        for path in sources:
            for key in internal_definitions(path):
                if key in seen and seen[key] != path:
                    alone.add(os.path.relpath(path, source))
                seen.setdefault(key, path)
    for path in sorted(alone):
        print(path)


if __name__ == "__main__":
    main()
