#!/usr/bin/env bash
# The cold history as a user meets it: the AI-usage helper started on a home
# that has Claude Code's transcripts and no Harbex data yet, until its first
# scan has put every request in the database (the helper then writes
# "lastScanAt" to its status file). Wall time and the helper's CPU time
# (user + system, from /proc/<pid>/stat once the scan is done) per run; the data folder
# is removed before each run.
#
#   Benchmarks/transcripts/helper-cold.sh build/release/Source/App/Helpers/harbex <home> [runs]
#
# <home> is the tree's home from TranscriptBenchmark (--dir D gives D/home).
# The usage reporter compared in the README reads the same home.
# HELPER_CPUS=<list> runs the helper alone under `taskset -c <list>` (this
# script's own wait for the status file stays off those cores).
set -euo pipefail
helper=$(realpath "$1")
home=$(realpath "$2")
runs=${3:-3}
data="$home/Library/Application Support/Harbex"
status="$data/AI Usage/helper-status.json"
ticks=$(getconf CLK_TCK)

for ((run = 1; run <= runs; run++)); do
    rm -rf "$data"
    start=$(date +%s%N)
    if [ -n "${HELPER_CPUS:-}" ]; then
        HOME=$home HARBEX_HOME=$home taskset -c "$HELPER_CPUS" "$helper" ai helper &
    else
        HOME=$home HARBEX_HOME=$home "$helper" ai helper &
    fi
    pid=$!
    until [[ -f $status ]] && grep -q '"lastScanAt"' "$status" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || { echo "the helper ended early" >&2; exit 1; }
        sleep 0.002
    done
    end=$(date +%s%N)
    read -r -a fields < <(cut -d')' -f2- "/proc/$pid/stat")
    # utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    cpu_ms=$(( (fields[11] + fields[12]) * 1000 / ticks ))
    kill -TERM "$pid"
    wait "$pid" || true
    rows=$(sqlite3 "$(find "$data" -name '*.sqlite' -o -name '*.db' | head -n 1)" \
        "select count(*) from requests" 2>/dev/null || echo "?")
    printf 'run %d: %d ms wall, %d ms CPU, %s requests\n' "$run" $(( (end - start) / 1000000 )) "$cpu_ms" "$rows"
done
