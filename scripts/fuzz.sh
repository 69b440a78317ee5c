#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them on their corpus.
#
#   scripts/fuzz.sh                  every target, 5 seconds each
#   scripts/fuzz.sh TARGET [SECONDS] one target ("transcript-line", …)
#   scripts/fuzz.sh all SECONDS      every target, SECONDS each
#
# New inputs that reach new code go to build/fuzz/found/<target>, not into the
# repository's corpus; a crash or a broken invariant is saved as
# build/fuzz/findings/<target>/crash-… and ends the run with a failure. To keep
# a finding, copy it into Fuzz/corpus/<target>/ and add a test that reproduces it.
set -euo pipefail
cd "$(dirname "$0")/.."

target="${1:-all}"
seconds="${2:-5}"

scripts/setup.sh --fuzz
# The targets write their scratch files often: keep them in memory when we can.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

mapfile -t all < <(find Fuzz/corpus -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
if [ "$target" = all ]; then
    targets=("${all[@]}")
else
    targets=("$target")
fi

failed=0
for name in "${targets[@]}"; do
    program="build/fuzz/Fuzz/fuzz-$name"
    [ -x "$program" ] || { echo "No fuzz target named $name." >&2; exit 2; }
    found="build/fuzz/found/$name"
    findings="build/fuzz/findings/$name"
    generated="build/fuzz/generated/$name"
    mkdir -p "$found" "$findings" "$generated"
    echo "== $name: ${seconds}s"
    # Targets that can make a sound input of a binary format (a cache file, a
    # database) write it first, so the run also starts from the current format.
    if ! HARBEX_FUZZ_WRITE_SEEDS="$generated" "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=262144 \
        -artifact_prefix="$findings/" -print_final_stats=1 "$found" "Fuzz/corpus/$name" "$generated" \
        > "build/fuzz/$name.log" 2>&1; then
        echo "!! $name found a problem; see build/fuzz/$name.log and $findings/" >&2
        tail -n 30 "build/fuzz/$name.log" >&2
        failed=1
    else
        grep -E "stat::number_of_executed_units|stat::peak_rss_mb|cov:" "build/fuzz/$name.log" | tail -n 3 || true
    fi
done
exit "$failed"
