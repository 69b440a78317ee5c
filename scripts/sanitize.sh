#!/usr/bin/env bash
# Builds everything with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# (the asan preset, build/asan) and runs the whole test suite under them.
#
#   scripts/sanitize.sh              build, then every test
#   scripts/sanitize.sh REGEX        build, then the tests whose names match
#
# HARBEX_SANITIZE_JOBS sets how many tests run at once (and compiles, unless
# HARBEX_SANITIZE_BUILD_JOBS says otherwise). Each test may take up to 900 s.
#
# Any report fails the test it happened in: a memory error (ASan stops at the
# first), undefined behaviour (halt_on_error), or memory still allocated and
# unreachable when a test program ends (LeakSanitizer). The reports are in
# build/asan/Testing/Temporary/LastTest.log; the end of the run lists the
# result per test program. Not part of scripts/test.sh: it takes several times
# as long as the ordinary build and run.
set -euo pipefail
cd "$(dirname "$0")/.."

filter="${1:-}"
jobs="${HARBEX_SANITIZE_JOBS:-$(nproc)}"
build_jobs="${HARBEX_SANITIZE_BUILD_JOBS:-$jobs}"

scripts/setup.sh --sanitize
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$build_jobs"

here="$PWD"
export ASAN_OPTIONS="detect_leaks=1:strict_init_order=1:check_initialization_order=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# Leaks inside system libraries we only call (fonts, the bus, the GUI
# toolkit's caches) are theirs, not ours: listed, with the reason, in the file.
export LSAN_OPTIONS="suppressions=$here/scripts/sanitize-leaks.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

args=(--test-dir build/asan -j "$jobs" --timeout 900 --output-on-failure --output-junit "$here/build/asan/sanitize-results.xml")
[ -n "$filter" ] && args+=(-R "$filter")
status=0
ctest "${args[@]}" || status=$?

# The result per test program: which executable each test ran, and how it ended.
ctest --test-dir build/asan --show-only=json-v1 > build/asan/sanitize-tests.json
python3 - build/asan/sanitize-tests.json build/asan/sanitize-results.xml <<'PY'
import collections, json, os, sys, xml.etree.ElementTree as ET
tests = json.load(open(sys.argv[1]))["tests"]
program = {t["name"]: os.path.basename(t["command"][0]) if t.get("command") else "?" for t in tests}
counts = collections.defaultdict(lambda: collections.Counter())
failed = collections.defaultdict(list)
for case in ET.parse(sys.argv[2]).getroot().iter("testcase"):
    name = case.get("name")
    outcome = "failed" if case.find("failure") is not None or case.get("status") == "fail" else \
              "skipped" if case.find("skipped") is not None or case.get("status") in ("disabled", "notrun") else "passed"
    counts[program.get(name, "?")][outcome] += 1
    if outcome == "failed":
        failed[program.get(name, "?")].append(name)
print("\nResult per test program:")
for name in sorted(counts):
    c = counts[name]
    line = f"  {name:<40} {c['passed']:5} passed"
    if c["failed"]:
        line += f", {c['failed']} FAILED ({', '.join(failed[name][:5])}{', …' if len(failed[name]) > 5 else ''})"
    if c["skipped"]:
        line += f", {c['skipped']} skipped"
    print(line)
PY
exit "$status"
