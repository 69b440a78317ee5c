#!/usr/bin/env bash
# Instructions the dock spends on one frame while the pointer moves along it,
# counted by callgrind: a figure that does not move with the machine's load,
# for comparing builds on a busy machine (the CPU share of dock-vs-plank.sh
# needs a quiet one).
#
#   Benchmarks/dockpanel/dock-frame-instructions.sh [-e magnify|highlight] BINARY [BINARY ...]
#
# Each BINARY is a Harbex build (the program in Harbex.app/Contents/MacOS). The
# app starts under callgrind on its own virtual screen (1440 × 900, a compositor
# running) with 40 pinned apps and the hover effect; once started, instructions
# are counted while the pointer moves 120 times along the bar, 5 points a move,
# one move each 0.2 s. Prints per build the instructions counted, the dock
# view's rebuilds and the frames rendered in that time, and the instructions
# per frame. Takes about two minutes a build. Needs valgrind, Xvfb, xcompmgr,
# xdotool.
set -euo pipefail
effect=magnify
while getopts "e:" option; do
    case $option in
    e) effect=$OPTARG ;;
    *) sed -n '2,17p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n '2,17p' "$0"; exit 2; }
for tool in valgrind callgrind_control callgrind_annotate Xvfb xcompmgr xdotool python3; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
here=$(dirname "$(realpath "$0")")
demo_apps="$here/../../Resources/DemoWorld/SystemRoot/Applications"
. "$here/virtual-screen.sh"
start_virtual_screen

# The same 40 app bundles as dock-vs-plank.sh, pinned, and the slow sweep.
python3 - "$work" "$demo_apps" "$effect" "$here" <<'PY'
import os, plistlib, sys
work, demo, effect, here = sys.argv[1:5]
sys.path.insert(0, here)
from bench_apps import make_apps
paths = [bundle for bundle, _, _ in make_apps(os.path.join(work, "apps"), demo)]
with open(os.path.join(work, "settings.plist"), "wb") as f:
    plistlib.dump({"onboardingCompleted": True, "hoverEffect": effect, "pinnedApps": paths}, f)
with open(os.path.join(work, "sweep.xdo"), "w") as f:
    f.write(" ".join(f"mousemove {400 + 5 * i} 880 sleep 0.2" for i in range(120)))
PY

for binary in "$@"; do
    home=$(mktemp -d "$work/home.XXXX")
    mkdir -p "$home/Library/Preferences" "$home/runtime" && chmod 700 "$home/runtime"
    cp "$work/settings.plist" "$home/Library/Preferences/QZ.Harbex.plist"
    out="$home/callgrind"
    HOME="$home" XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 valgrind --tool=callgrind --instr-atstart=no \
        --callgrind-out-file="$out.%p" "$(realpath "$binary")" >"$home/out.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    sleep 50 # the start under callgrind and the start-up's later steps
    xdotool mousemove 400 880
    sleep 5
    callgrind_control -z "$pid" >/dev/null 2>&1
    callgrind_control -i on "$pid" >/dev/null 2>&1
    xdotool $(cat "$work/sweep.xdo")
    callgrind_control -i off "$pid" >/dev/null 2>&1
    callgrind_control -d "$pid" >/dev/null 2>&1
    sleep 2
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    profile=$(ls -S "$out".* | head -1)
    callgrind_annotate --inclusive=yes "$profile" 2>/dev/null >"$home/annotated"
    total=$(awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1; exit}' "$home/annotated")
    # A function never called in the sweep (no rebuild) is counted as 0, not the end of the script.
    count() { grep -E "=> .*$1" "$home/annotated" | grep -oE '\(([0-9]+)x\)' | tr -d '(x)' | sort -n | tail -1 || true; }
    rebuilds=$(count 'Scene::rebuild\(\)')
    frames=$(count 'Renderer::render\(harbex::ui::LayoutNode')
    printf '%s (%s): %s instructions, %s rebuilds, %s frames, %s instructions a frame\n' "$binary" "$effect" \
        "$total" "${rebuilds:-0}" "${frames:-0}" "$(( total / ${frames:-1} ))"
done
