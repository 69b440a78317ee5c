#!/usr/bin/env bash
# The dock's CPU use and memory on Wayland (a headless sway, the dock as its
# layer surfaces) beside X11 (Xvfb with openbox, no compositor), one build, side
# by side. Both screens 1440 × 900, both in the demo world (HARBEX_WORLD=demo,
# so that the Wayland session's desktop world does not index the machine's
# folders on one side only), the hover effect "magnify", a fresh home each.
#
#   Benchmarks/dockpanel/wayland-vs-x11.sh [-r ROUNDS] [-i IDLE_SECONDS] BINARY
#
# Per backend and round, from the dock's start:
#   rss start   RSS (/proc/PID/status) 10 s after the start, the pointer away
#   sweep       CPU while the pointer sweeps along the magnified bar for 10 s at
#               60 moves a second (Wayland: a virtual pointer, wayland-pointer.c;
#               X11: one xdotool process)
#   idle        CPU while the pointer rests away from the dock (60 s unless -i)
#   rss used    RSS after some use: three more sweeps of 5 s, each followed by a
#               right click on the tile in the middle of the bar (its menu) and a
#               left click there (the menu closes, the app comes forward), and
#               5 s of rest
# CPU from /proc/PID/stat as a share of one core; the load average beside each
# line. BINARY should be a release build. Needs sway, Xwayland, Xvfb, openbox,
# xdotool, a C compiler, libwayland-dev (wayland-scanner) and bc.
set -euo pipefail
rounds=1
idle_seconds=60
while getopts "r:i:" option; do
    case $option in
    r) rounds=$OPTARG ;;
    i) idle_seconds=$OPTARG ;;
    *) sed -n '2,23p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { sed -n '2,23p' "$0"; exit 2; }
binary=$(realpath "$1")
for tool in sway Xwayland Xvfb openbox xdotool cc wayland-scanner bc; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
here=$(dirname "$(realpath "$0")")
width=1440 height=900
sweep_seconds=10 use_sweep_seconds=5
left=300 right=1140 bar_y=$((height - 50)) middle=$((width / 2))

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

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
# CPU share of PID while COMMAND runs.
cpu_during() {
    local pid=$1 before after start end
    shift
    before=$(cpu_ticks "$pid"); start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N); after=$(cpu_ticks "$pid")
    percent "$before" "$after" "$(echo "$end - $start" | bc -l)"
}

new_home() {
    local home
    home=$(mktemp -d -p "$work")
    mkdir -p "$home/Library/Preferences" "$home/runtime"
    chmod 700 "$home/runtime"
    python3 - "$home/Library/Preferences/QZ.Harbex.plist" <<'PY'
import plistlib, sys
with open(sys.argv[1], "wb") as f: plistlib.dump({"onboardingCompleted": True, "hoverEffect": "magnify"}, f)
PY
    echo "$home"
}

# The pointer's steps, on either backend: away, sweep SECONDS, click BUTTON.
# Each backend defines them before measure runs.
measure() {
    local label=$1 pid=$2 rss_start swept idle la
    away; sleep 10
    rss_start=$(rss_mb "$pid")
    la=$(load)
    swept=$(cpu_during "$pid" sweep "$sweep_seconds")
    away; sleep 3
    idle=$(cpu_during "$pid" sleep "$idle_seconds")
    for _ in 1 2 3; do
        sweep "$use_sweep_seconds"
        point "$middle" "$bar_y"; click right; sleep 1
        click left; sleep 1
    done
    away; sleep 5
    printf '%-8s  rss start %4s MB  sweep %6s %%  idle %5s %% (%s s)  rss used %4s MB  (load %s at the sweep, %s after)\n' \
        "$label" "$rss_start" "$swept" "$idle" "$idle_seconds" "$(rss_mb "$pid")" "$la" "$(load)"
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
    away() { "$work/wayland-pointer" "$width" "$height" move 720 300; }
    sweep() { "$work/wayland-pointer" "$width" "$height" move "$left" "$bar_y" sweep "$left" "$right" "$bar_y" "$1"; }
    point() { "$work/wayland-pointer" "$width" "$height" move "$1" "$2"; }
    click() { "$work/wayland-pointer" "$width" "$height" click "$1"; }
    home=$(new_home)
    env HOME="$home" XDG_RUNTIME_DIR="$home/runtime" DISPLAY="$display" LANG=C.UTF-8 HARBEX_WORLD=demo "$binary" \
        >"$home/log" 2>&1 &
    pid=$!; pids+=("$pid")
    measure wayland "$pid"
    kill "$pid" "$holder" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
    kill "$sway_pid" 2>/dev/null || true; wait "$sway_pid" 2>/dev/null || true
    unset WAYLAND_DISPLAY
}

run_x11() {
    local home pid display server manager
    for n in $(seq 150 199); do [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }; done
    Xvfb "$display" -screen 0 "${width}x${height}x24" -nolisten tcp >/dev/null 2>&1 &
    server=$!; pids+=("$server")
    sleep 1
    DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 &
    manager=$!; pids+=("$manager")
    sleep 1
    # One xdotool process per sweep: 60 moves a second, there and back.
    sweep() {
        python3 - "$1" "$left" "$right" "$bar_y" >"$work/sweep.xdo" <<'PY'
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
        # shellcheck disable=SC2046
        DISPLAY=$display xdotool $(cat "$work/sweep.xdo")
    }
    away() { DISPLAY=$display xdotool mousemove 720 300; }
    point() { DISPLAY=$display xdotool mousemove "$1" "$2"; }
    click() { DISPLAY=$display xdotool click "$([ "$1" = right ] && echo 3 || echo 1)"; }
    home=$(new_home)
    env HOME="$home" XDG_RUNTIME_DIR="$home/runtime" DISPLAY="$display" WAYLAND_DISPLAY= LANG=C.UTF-8 \
        HARBEX_WORLD=demo "$binary" >"$home/log" 2>&1 &
    pid=$!; pids+=("$pid")
    measure x11 "$pid"
    kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
    kill "$manager" "$server" 2>/dev/null || true; wait "$manager" "$server" 2>/dev/null || true
}

for round in $(seq "$rounds"); do
    echo "round $round (uptime: $(uptime | sed 's/.*load/load/'))"
    run_wayland
    run_x11
done
