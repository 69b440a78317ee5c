#!/usr/bin/env bash
# The dock's CPU use and memory on a Wayland compositor (a headless sway, the
# dock as its layer surfaces) beside the same build on X11 (Xvfb with xcompmgr),
# both screens 1440 × 900, the dock in a fresh home with the setup done.
#
#   Benchmarks/dockpanel/dock-on-wayland.sh [-r ROUNDS] BINARY
#
# Per backend and round: the pointer sweeps along the bar for 10 s at 60 moves
# a second (on Wayland a virtual pointer, wayland-pointer.c; on X11 one xdotool
# process), then rests away from the dock for 20 s (idle). CPU from
# /proc/PID/stat, RSS from /proc/PID/status after the sweep, the load average
# beside each line. Both run the demo world (HARBEX_WORLD=demo): a Wayland
# session alone would make the dock the desktop's, with its file index watching
# the machine's folders. Needs sway, Xwayland, Xvfb, xcompmgr, xdotool, a C compiler
# and libwayland-dev (wayland-scanner).
set -euo pipefail
rounds=2
while getopts "r:" option; do
    case $option in
    r) rounds=$OPTARG ;;
    *) sed -n '2,14p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { sed -n '2,14p' "$0"; exit 2; }
binary=$(realpath "$1")
for tool in sway Xwayland Xvfb xcompmgr xdotool cc wayland-scanner bc; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
here=$(dirname "$(realpath "$0")")
. "$here/virtual-screen.sh"
width=1440 height=900
sweep_seconds=10 idle_seconds=20
left=300 right=1140 bar_y=$((height - 50))

# The virtual pointer, from the tests' description of the protocol.
xml="$here/../../Tests/App/Assembled/Wayland/Support/wlr-virtual-pointer-unstable-v1.xml"
wayland-scanner client-header "$xml" "$work/wlr-virtual-pointer-unstable-v1-client-protocol.h"
wayland-scanner private-code "$xml" "$work/virtual-pointer.c"
cc -O2 -o "$work/wayland-pointer" -I"$work" "$here/wayland-pointer.c" "$work/virtual-pointer.c" -lwayland-client

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_mb() { awk '/VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }
load() { cut -d' ' -f1 /proc/loadavg; }
percent() { echo "($2 - $1) / $ticks / $3 * 100" | bc -l | xargs printf '%.2f'; }

new_home() {
    local home
    home=$(mktemp -d -p "$work")
    mkdir -p "$home/Library/Preferences" "$home/runtime"
    chmod 700 "$home/runtime"
    python3 - "$home/Library/Preferences/QZ.Harbex.plist" <<'PY'
import plistlib, sys
with open(sys.argv[1], "wb") as f: plistlib.dump({"onboardingCompleted": True}, f)
PY
    echo "$home"
}

# report LABEL PID SWEEP_COMMAND AWAY_COMMAND
report() {
    local label=$1 pid=$2 sweep=$3 away=$4 before after start end wall la rss
    eval "$away"; sleep 2
    la=$(load)
    before=$(cpu_ticks "$pid"); start=$(date +%s.%N)
    eval "$sweep"
    end=$(date +%s.%N); after=$(cpu_ticks "$pid")
    wall=$(echo "$end - $start" | bc -l)
    local swept
    swept=$(percent "$before" "$after" "$wall")
    rss=$(rss_mb "$pid")
    eval "$away"; sleep 3
    before=$(cpu_ticks "$pid"); sleep "$idle_seconds"; after=$(cpu_ticks "$pid")
    printf '%-10s sweep %6s %%  idle %5s %%  rss %4s MB  (sweep %.1f s, load %s)\n' \
        "$label" "$swept" "$(percent "$before" "$after" "$idle_seconds")" "$rss" "$wall" "$la"
}

run_wayland() {
    local folder="$work/sway" home pid sway_pid display
    rm -rf "$folder"; mkdir -p "$folder/run"; chmod 700 "$folder/run"
    printf 'output HEADLESS-1 resolution %dx%d position 0 0\nxwayland enable\ndefault_border none\n' \
        "$width" "$height" >"$folder/config"
    local as_user=()
    # Sway refuses to run as root: there it runs in a user namespace of its own.
    [ "$(id -u)" = 0 ] && as_user=(unshare --user --map-user=1000 --map-group=1000)
    env XDG_RUNTIME_DIR="$folder/run" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        WAYLAND_DISPLAY= DISPLAY= "${as_user[@]}" sway --config "$folder/config" >"$folder/log" 2>&1 &
    sway_pid=$!; pids+=("$sway_pid")
    for _ in $(seq 100); do [ -S "$folder/run/wayland-1" ] && break; sleep 0.1; done
    export WAYLAND_DISPLAY="$folder/run/wayland-1"
    SWAYSOCK=$(ls "$folder"/run/sway-ipc.*) swaymsg exec "env > $folder/env" >/dev/null
    sleep 1
    display=$(sed -n 's/^DISPLAY=//p' "$folder/env")
    # The pointer exists before the dock starts, as a desktop's does; it stays while it runs.
    "$work/wayland-pointer" "$width" "$height" move 720 300 sleep 86400000 & local holder=$!
    pids+=("$holder")
    home=$(new_home)
    env HOME="$home" XDG_RUNTIME_DIR="$home/runtime" DISPLAY="$display" LANG=C.UTF-8 HARBEX_WORLD=demo "$binary" \
        >"$home/log" 2>&1 &
    pid=$!; pids+=("$pid")
    sleep 8
    report wayland "$pid" \
        "\"$work/wayland-pointer\" $width $height move $left $bar_y sweep $left $right $bar_y $sweep_seconds" \
        "\"$work/wayland-pointer\" $width $height move 720 300"
    kill "$pid" "$holder" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
    kill "$sway_pid" 2>/dev/null || true; wait "$sway_pid" 2>/dev/null || true
    unset WAYLAND_DISPLAY
}

run_x11() {
    local home pid script="$work/sweep.xdo"
    python3 - "$sweep_seconds" "$left" "$right" "$bar_y" >"$script" <<'PY'
import sys
seconds, left, right, y = map(int, sys.argv[1:5])
moves = seconds * 60
out = []
for i in range(moves):
    phase = (i / moves) * 2
    x = left + (right - left) * (phase if phase <= 1 else 2 - phase)
    out.append(f"mousemove {int(x)} {y} sleep 0.0166")
print(" ".join(out))
PY
    home=$(new_home)
    env HOME="$home" XDG_RUNTIME_DIR="$home/runtime" WAYLAND_DISPLAY= LANG=C.UTF-8 HARBEX_WORLD=demo "$binary" \
        >"$home/log" 2>&1 &
    pid=$!; pids+=("$pid")
    sleep 8
    report x11 "$pid" "xdotool \$(cat \"$script\")" "xdotool mousemove 720 300"
    kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
}

start_virtual_screen
for round in $(seq "$rounds"); do
    echo "round $round"
    run_wayland
    run_x11
done
