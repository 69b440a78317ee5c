#!/usr/bin/env bash
# The dock's resident memory through rounds of ordinary use, on one virtual screen
# (1440 × 900) with a compositor running. Harbex starts as a returning user of the
# demo world; each round, with real input (xdotool): the launcher opened from its
# tile, "report" typed into its search, Escape; the pointer along the apps; the
# clock's popup opened and closed; the Wi-Fi popup opened and closed; the bar's
# menu opened and closed. After each round the pointer rests away from the dock
# for a moment and the resident size is read from /proc/PID/status, beside the
# anonymous and file-backed parts (/proc/PID/smaps_rollup) and the threads.
#
#   Benchmarks/dockpanel/memory-through-use.sh [-n ROUNDS] [-d N] [-s] NAME=BINARY [NAME=BINARY ...]
#
# Each NAME=BINARY is a Harbex build (the program in Harbex.app/Contents/MacOS);
# the builds run one after the other on the same screen.
#   -n ROUNDS  rounds of use (40 unless given)
#   -d N       the virtual screen's display number (else the first free one from 150)
#   -s         also print jemalloc's statistics at the end (MALLOC_CONF=stats_print),
#              into WORK/NAME-jemalloc.txt, and its summary lines
#   -k DIR     keep each build's log and statistics in DIR
# Needs Xvfb, xcompmgr and xdotool.
set -euo pipefail
rounds=40
display_number=""
jemalloc_stats=0
keep_dir=""
while getopts "n:d:sk:" option; do
    case $option in
    n) rounds=$OPTARG ;;
    d) display_number=$OPTARG ;;
    s) jemalloc_stats=1 ;;
    k) keep_dir=$(realpath "$OPTARG") ;;
    *) sed -n '2,22p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n '2,22p' "$0"; exit 2; }
for tool in Xvfb xcompmgr xdotool; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

here=$(dirname "$(realpath "$0")")
. "$here/virtual-screen.sh"
start_virtual_screen "$display_number"

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
mb() { echo "$1 / 1024" | bc -l | xargs printf '%.1f'; }
rollup_kb() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/smaps_rollup"; }
threads() { awk '/^Threads/ {print $2}' "/proc/$1/status"; }
load() { cut -d' ' -f1 /proc/loadavg; }

# Where the demo world's dock puts things on a 1440 × 900 screen: the launcher's tile
# first, ten apps, the Trash, then the clock and the Wi-Fi widgets.
bar_y=844
launcher_x=111
apps_from=192 apps_to=838
clock_x=1072
wifi_x=1153
bar_gap_x=896 # the bar's own background, between the apps and the Trash

one_round() {
    xdotool mousemove "$launcher_x" "$bar_y" click 1
    sleep 1.2
    xdotool type --delay 60 report
    sleep 1
    xdotool key Escape
    sleep 0.8
    local x
    for x in $(seq "$apps_from" 72 "$apps_to"); do
        xdotool mousemove "$x" "$bar_y"
        sleep 0.3
    done
    xdotool mousemove "$clock_x" "$bar_y" click 1
    sleep 1
    xdotool key Escape
    sleep 0.6
    xdotool mousemove "$wifi_x" "$bar_y" click 1
    sleep 1
    xdotool key Escape
    sleep 0.6
    xdotool mousemove "$bar_gap_x" "$bar_y" click 3
    sleep 1
    xdotool key Escape
    sleep 0.6
    xdotool mousemove 720 300
    # jemalloc gives freed pages back after a second (the app's dirty_decay_ms).
    sleep 2
}

report() { # label pid
    local pid=$2
    printf '%-10s rss %6s MB  anon %6s MB  file %6s MB  threads %3s  (load %s)\n' "$1" \
        "$(mb "$(rss_kb "$pid")")" "$(mb "$(rollup_kb "$pid" Anonymous)")" \
        "$(mb "$(($(rollup_kb "$pid" Rss) - $(rollup_kb "$pid" Anonymous)))")" "$(threads "$pid")" "$(load)"
}

echo "resident memory through use; $(nproc) cores; $(date -u +%FT%TZ); load $(cut -d' ' -f1-3 /proc/loadavg)"
for pair in "$@"; do
    name=${pair%%=*}
    binary=$(realpath "${pair#*=}")
    home="$work/home-$name"
    mkdir -p "$home/Library/Preferences" "$home/runtime" "$home/tmp"
    chmod 700 "$home/runtime"
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
        '<plist version="1.0"><dict><key>onboardingCompleted</key><true/></dict></plist>' \
        >"$home/Library/Preferences/QZ.Harbex.plist"
    conf=""
    [ "$jemalloc_stats" = 0 ] || conf="stats_print:true"
    xdotool mousemove 720 300
    HOME="$home" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" LANG=C.UTF-8 MALLOC_CONF="$conf" \
        "$binary" >"$home/out.log" 2>"$home/err.log" &
    pid=$!
    pids+=("$pid")
    echo "$name ($binary)"
    # Past the start-up's later steps (the file index's first walk begins at 4 s).
    sleep 10
    report start "$pid"
    for round in $(seq 1 "$rounds"); do
        one_round
        report "round $round" "$pid"
    done
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    if [ "$jemalloc_stats" = 1 ]; then
        grep -E '^(Allocated|Background threads|  *(allocated|active|metadata|resident|mapped|retained)):' \
            "$home/err.log" | head -8 || true
    fi
    if [ -n "$keep_dir" ]; then
        mkdir -p "$keep_dir"
        cp "$home/err.log" "$keep_dir/$name-err.log"
        cp "$home/out.log" "$keep_dir/$name-out.log"
    fi
done
