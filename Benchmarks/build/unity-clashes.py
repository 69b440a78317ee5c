#!/usr/bin/env python3
"""Sources that may not compile in the batch a unity build puts them in.

Reads the batches of a configured build folder (its Batches/*.cpp files,
written by cmake/HarbexUnityBuilds.cmake) and, with universal-ctags, what each source defines with internal
linkage: in an anonymous namespace or static at file scope. Two sources of one
target that define the same name there clash once they share a batch (two
functions of one name but different parameters may make a call ambiguous, so
they count too). Sources of one target are compared with each other, not only
with their batch, so that a source added or moved later does not bring out a
clash that was there all along. Printed, one a line: the later source relative
to the source folder, the name, and the earlier source that defines it too.
Rename the name in one of them (or move it into a named namespace of its
file) rather than listing the source in HARBEX_UNITY_ALONE. A clash through
`using namespace` (an ambiguous name) is not found here; the compiler reports
it.

    Benchmarks/build/unity-clashes.py <build dir> <source dir>
"""
import glob
import json
import os
import re
import subprocess
import sys


MACROS = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P", "INSTANTIATE_TEST_SUITE_P"}


def internal_definitions(path):
    output = subprocess.run(
        ["ctags", "--output-format=json", "--fields=+sZKnS", "--kinds-C++=fvcsgtu", "-f", "-", path],
        capture_output=True, text=True).stdout
    names = {}
    for line in output.splitlines():
        tag = json.loads(line)
        scope = tag.get("scope", "")
        anonymous = "__anon" in scope.split("::")[-1] if scope else False
        static = tag.get("kind") in ("function", "variable") and not scope and \
            re.match(r"^/\^\s*static\b", tag.get("pattern", "")) is not None
        # An alias at file or namespace scope (`using Phase = ...;`) clashes
        # with another of the same name for a different type (two for the
        # same type are one).
        alias = tag.get("kind") == "typedef" and (not scope or tag.get("scopeKind") == "namespace")
        if not anonymous and not static and not alias:
            continue
        # GoogleTest's TEST(...) reads as a function named TEST; each expands
        # to a class named after its suite and case, which cannot clash.
        if tag["name"] in MACROS:
            continue
        # By the namespace that holds it: the same name in two files'
        # own named namespaces does not clash.
        key = re.sub(r"__anon\w*", "(anonymous)", scope) + "::" + tag["name"] if scope else tag["name"]
        names[key] = tag.get("typeref") if alias else None
    return names


def main():
    build, source = sys.argv[1], os.path.realpath(sys.argv[2])
    # Only the batches the build uses: files of an earlier configuration stay behind.
    with open(os.path.join(build, "build.ninja")) as file:
        used = {os.path.realpath(os.path.join(build, path))
                for path in re.findall(r"(\S+/Batches/[^/\s]+\.cpp)", file.read())}
    targets = {}
    for batch in sorted(glob.glob(os.path.join(build, "**", "Batches", "*.cpp"), recursive=True)):
        if os.path.realpath(batch) not in used:
            continue
        target = (os.path.dirname(batch), re.sub(r"_[0-9]+\.cpp$", "", os.path.basename(batch)))
        with open(batch) as file:
            targets.setdefault(target, []).extend(
                os.path.normpath(os.path.join(os.path.dirname(batch), path))
                for path in re.findall(r'#include "([^"]+\.cpp)"', file.read()))
    clashes = set()
    for target, sources in sorted(targets.items()):
        seen = {}
        for path in sources:
            for key, aliased in sorted(internal_definitions(path).items()):
                if key in seen and seen[key][0] != path and (aliased is None or aliased != seen[key][1]):
                    clashes.add((os.path.relpath(path, source), key, os.path.relpath(seen[key][0], source)))
                seen.setdefault(key, (path, aliased))
    for clash in sorted(clashes):
        print(*clash)


if __name__ == "__main__":
    main()
