#!/usr/bin/env bash
# The cold history beside the usage reporter, interleaved round by round on the
# same cores: helper-cold.sh (the helper on a home with no Harbex data, until its
# first scan has put every request in the database), then the reporter's
# `daily --json --offline` on the same home. Prints each one's wall and CPU
# time per round, and the helper's share of the reporter's wall time.
#
#   Benchmarks/transcripts/cold-vs-reporter.sh [-r ROUNDS] [-c CPUS] [-b BEFORE] HELPER HOME REPORTER
#
# HELPER: build/release/Source/App/Helpers/harbex; HOME: the tree's home from
# TranscriptBenchmark (--dir D gives D/home); REPORTER: the reporter's program
# (npm install --prefix /tmp/usage-reporter ccusage@20.0.24 gives
# /tmp/usage-reporter/node_modules/.bin/ccusage). -c pins both to the same cores
# (taskset's list, say 0-3); -r sets the rounds (3); -b BEFORE times another
# build of the helper in each round too, just before HELPER, with its share.
set -euo pipefail
rounds=3
cpus=""
before=""
while getopts "r:c:b:" option; do
    case $option in
    r) rounds=$OPTARG ;;
    c) cpus=$OPTARG ;;
    b) before=$(realpath "$OPTARG") ;;
    *) sed -n '2,16p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 3 ] || { sed -n '2,16p' "$0"; exit 2; }
here=$(dirname "$(realpath "$0")")
helper=$(realpath "$1") home=$(realpath "$2") reporter=$(realpath "$3")
pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")
echo "cold history against the reporter; $(nproc) cores${cpus:+, both on cores $cpus}; $(date -u +%FT%TZ)"
for round in $(seq 1 "$rounds"); do
    la=$(cut -d' ' -f1 /proc/loadavg)
    [ -z "$before" ] || then=$(HELPER_CPUS=$cpus "$here/helper-cold.sh" "$before" "$home" 1)
    ours=$(HELPER_CPUS=$cpus "$here/helper-cold.sh" "$helper" "$home" 1)
    ours_ms=$(sed -E 's/^run 1: ([0-9]+) ms wall.*/\1/' <<<"$ours")
    ours_cpu=$(sed -E 's/.* ([0-9]+) ms CPU.*/\1/' <<<"$ours")
    theirs=$( { HOME=$home "${pin[@]}" /usr/bin/time -f "%e %U %S" "$reporter" daily --json --offline >/dev/null; } 2>&1 | tail -n 1)
    read -r wall user system <<<"$theirs"
    theirs_ms=$(echo "$wall * 1000" | bc -l | xargs printf '%.0f')
    theirs_cpu=$(echo "($user + $system) * 1000" | bc -l | xargs printf '%.0f')
    printf 'round %d: helper %5d ms (CPU %d ms), reporter %5d ms (CPU %d ms): %.2f of its time  (load %s; %s)\n' \
        "$round" "$ours_ms" "$ours_cpu" "$theirs_ms" "$theirs_cpu" "$(echo "$ours_ms / $theirs_ms" | bc -l)" "$la" \
        "$(sed -E 's/.*CPU, //' <<<"$ours")"
    if [ -n "$before" ]; then
        then_ms=$(sed -E 's/^run 1: ([0-9]+) ms wall.*/\1/' <<<"$then")
        then_cpu=$(sed -E 's/.* ([0-9]+) ms CPU.*/\1/' <<<"$then")
        printf '         before %5d ms (CPU %d ms): %.2f of its time\n' "$then_ms" "$then_cpu" \
            "$(echo "$then_ms / $theirs_ms" | bc -l)"
    fi
done
