#!/usr/bin/env bash
# The dock's CPU use against Plank, on one virtual screen (1440 × 900) with a
# compositor running, and the launch to the dock's first frame.
#
#   Benchmarks/dockpanel/dock-vs-plank.sh [-r ROUNDS] NAME=BINARY [NAME=BINARY ...]
#
# Each NAME=BINARY is a Harbex build (the program in Harbex.app/Contents/MacOS);
# give two to compare builds in one run. Every round measures, interleaved, each
# build with magnification ("hoverEffect" "magnify") and with the highlight, and
# Plank with zoom at 200 %; each dock holds 40 launchers (Harbex: 40 pinned app
# bundles made in a temporary folder, Plank: 40 launchers of the same icons).
# Per subject: the pointer sweeps along the dock for 10 s at 60 moves a second
# (one xdotool process), then rests away from the dock (idle), then on the
# middle of the bar for 10 s (on dock); CPU from
# /proc/PID/stat (idle: every thread's schedstat, with the wake-ups a second),
# RSS from /proc/PID/status after the sweep, the load average beside each line. Then each build starts in a new home (first start) and
# again in the same home (later starts) with HARBEX_LAUNCH_TIMING=1: wall time
# to the first painted frame and the main thread's CPU time by then.
# Needs Xvfb, xcompmgr, xdotool and plank (scripts/setup.sh leaves Plank out:
# it is only for this comparison).
#   -p DIR   also record each Harbex sweep with `perf record --call-graph dwarf`
#            into DIR/NAME-EFFECT-ROUND.data (the figures are then not comparable)
#   -s       sweeps only: no Plank and no launch part
#   -l       the launch part only: no sweeps and no Plank (needs no xdotool or plank)
#   -d N     the virtual screen's display number (else the first free one from 150)
#   -w       a desktop session: openbox, a private session bus and 20 windows of
#            real apps (xterm, mousepad, thunar, a few X programs) opened before
#            the first round and left still; Harbex in the desktop world
#            (HARBEX_WORLD=desktop), following those windows
#   -i SECS  the idle span (20 s unless given; 60 for the idle goal)
set -euo pipefail
rounds=3
profile_dir=""
sweeps_only=0
launch_only=0
display_number=""
sweep_seconds=10
idle_seconds=20
rest_seconds=10
desktop_session=0
while getopts "r:p:sld:wi:" option; do
    case $option in
    r) rounds=$OPTARG ;;
    p) profile_dir=$(realpath "$OPTARG") ;;
    s) sweeps_only=1 ;;
    l) launch_only=1 ;;
    d) display_number=$OPTARG ;;
    w) desktop_session=1 ;;
    i) idle_seconds=$OPTARG ;;
    *) sed -n '2,31p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n '2,31p' "$0"; exit 2; }
names=() binaries=()
for pair in "$@"; do
    names+=("${pair%%=*}")
    binaries+=("$(realpath "${pair#*=}")")
done
tools="Xvfb xcompmgr python3"
[ "$launch_only" = 1 ] || tools+=" xdotool plank"
for tool in $tools; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

here=$(dirname "$(realpath "$0")")
demo_apps="$here/../../Resources/DemoWorld/SystemRoot/Applications"
. "$here/virtual-screen.sh"
start_virtual_screen "$display_number"
harbex_world=()
if [ "$desktop_session" = 1 ]; then
    start_desktop_session
    open_app_windows 20
    harbex_world=(HARBEX_WORLD=desktop)
fi

# 40 app bundles (each its own name and identifier, icons from the demo world)
# and the same 40 as launchers for Plank.
python3 - "$work" "$demo_apps" "$here" <<'PY'
import os, plistlib, sys
work, demo, here = sys.argv[1:4]
sys.path.insert(0, here)
from bench_apps import make_apps
launchers = os.path.join(work, "launchers")
os.makedirs(launchers)
paths = []
for i, (bundle, picture, name) in enumerate(make_apps(os.path.join(work, "apps"), demo)):
    paths.append(bundle)
    with open(os.path.join(launchers, f"bench{i:02d}.desktop"), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName={name}\nExec=sleep 2147483647\n"
                f"Icon={picture}\n")
for effect in ("magnify", "highlight"):
    with open(os.path.join(work, f"harbex-{effect}.plist"), "wb") as f:
        plistlib.dump({"onboardingCompleted": True, "hoverEffect": effect, "pinnedApps": paths}, f)
PY

plank_home="$work/plank-home"
mkdir -p "$plank_home/.config/plank/dock1/launchers" "$plank_home/.config/glib-2.0/settings"
items=""
for desktop in "$work"/launchers/*.desktop; do
    base=$(basename "$desktop" .desktop)
    printf '[PlankDockItemPreferences]\nLauncher=file://%s\n' "$desktop" >"$plank_home/.config/plank/dock1/launchers/$base.dockitem"
    items+="'$base.dockitem',"
done
cat >"$plank_home/.config/glib-2.0/settings/keyfile" <<EOF
[net/launchpad/plank/docks/dock1]
zoom-enabled=true
zoom-percent=200
dock-items=[${items%,}]
EOF

# A home per build and hover effect, kept across rounds (a returning user).
harbex_home() { # name effect
    local home="$work/home-$1-$2"
    if [ ! -d "$home" ]; then
        mkdir -p "$home/Library/Preferences"
        cp "$work/harbex-$2.plist" "$home/Library/Preferences/QZ.Harbex.plist"
    fi
    echo "$home"
}

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_mb() { awk '/VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }
load() { cut -d' ' -f1 /proc/loadavg; }
percent() { echo "($2 - $1) / $ticks / $3 * 100" | bc -l | xargs printf '%.2f'; }

# Back and forth along the dock's row of icons, 60 moves a second, in one process.
sweep_script="$work/sweep.xdo"
python3 - "$sweep_seconds" >"$sweep_script" <<'PY'
import sys
seconds = int(sys.argv[1])
moves = seconds * 60
left, right, y = 110, 1330, 880
out = []
for i in range(moves):
    phase = (i / moves) * 2  # there and back once
    x = left + (right - left) * (phase if phase <= 1 else 2 - phase)
    out.append(f"mousemove {int(x)} {y} sleep 0.0166")
print(" ".join(out))
PY

# measure LABEL PID: the sweep, then the pointer away from the dock (idle), then on it.
measure() {
    local label=$1 pid=$2
    xdotool mousemove 720 300
    sleep 1
    local before after la
    la=$(load)
    before=$(cpu_ticks "$pid")
    local start end
    local perf_pid=""
    if [ -n "$profile_dir" ] && [ -n "${3:-}" ]; then
        mkdir -p "$profile_dir"
        perf record -q --call-graph dwarf,16384 -F 499 -p "$pid" -o "$profile_dir/$3.data" >/dev/null 2>&1 &
        perf_pid=$!
        sleep 0.5
    fi
    start=$(date +%s.%N)
    xdotool $(cat "$sweep_script")
    end=$(date +%s.%N)
    if [ -n "$perf_pid" ]; then kill -INT "$perf_pid"; wait "$perf_pid" 2>/dev/null || true; fi
    after=$(cpu_ticks "$pid")
    local wall
    wall=$(echo "$end - $start" | bc -l)
    local sweep rss
    sweep=$(percent "$before" "$after" "$wall")
    rss=$(rss_mb "$pid")
    xdotool mousemove 720 300
    sleep 3
    local idle wakeups
    read -r idle wakeups < <(python3 "$here/thread-cpu.py" "$pid" "$idle_seconds" -q)
    # The pointer left resting on the middle of the bar (a user reading a label).
    xdotool mousemove 720 880
    sleep 3
    before=$(cpu_ticks "$pid")
    sleep "$rest_seconds"
    after=$(cpu_ticks "$pid")
    printf '%-28s sweep %6s %%  idle %6s %% (%s wake-ups/s)  on dock %5s %%  rss %4s MB  (sweep %.1f s, load %s)\n' \
        "$label" "$sweep" "$idle" "$wakeups" "$(percent "$before" "$after" "$rest_seconds")" "$rss" "$wall" "$la"
}

run_harbex() { # name binary effect
    local home runtime
    home=$(harbex_home "$1" "$3")
    runtime="$home/runtime"
    mkdir -p "$runtime" && chmod 700 "$runtime"
    env HOME="$home" XDG_RUNTIME_DIR="$runtime" LANG=C.UTF-8 "${harbex_world[@]}" "$2" >"$home/out.log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    # Past the start-up's later steps (the file index's first walk begins at 4 s).
    sleep 8
    measure "$1 $3" "$pid" "$1-$3-$round"
    kill "$pid"; wait "$pid" 2>/dev/null || true
}

run_plank() {
    HOME="$plank_home" XDG_CONFIG_HOME="$plank_home/.config" GSETTINGS_BACKEND=keyfile plank >/dev/null 2>&1 &
    local pid=$!
    pids+=("$pid")
    sleep 8
    measure "plank zoom 200 %" "$pid"
    kill "$pid"; wait "$pid" 2>/dev/null || true
}

echo "CPU in % of one core; $(nproc) cores; $(date -u +%FT%TZ)$([ "$desktop_session" = 1 ] && echo "; desktop session, 20 app windows")"
for round in $(seq 1 "$rounds"); do
    [ "$launch_only" = 0 ] || break
    echo "round $round"
    for effect in magnify highlight; do
        for i in "${!names[@]}"; do run_harbex "${names[$i]}" "${binaries[$i]}" "$effect"; done
    done
    [ "$sweeps_only" = 1 ] || run_plank
done
[ "$sweeps_only" = 0 ] || exit 0

# Launch: wall time from the program's start to its first painted frame, and
# the main thread's CPU time at that frame.
launch() { # name binary home
    local out="$3/launch.out" err="$3/launch.err" start la
    la=$(load)
    mkdir -p "$3/runtime" && chmod 700 "$3/runtime"
    start=$(date +%s.%N)
    HOME="$3" XDG_RUNTIME_DIR="$3/runtime" LANG=C.UTF-8 HARBEX_LAUNCH_TIMING=1 "$2" >"$out" 2>"$err" &
    local pid=$!
    for _ in $(seq 1 200); do grep -q first-frame "$out" 2>/dev/null && break; sleep 0.025; done
    local frame cpu
    frame=$(awk '/first-frame/ {print $2}' "$out")
    cpu=$(sed -nE 's/^launch first frame .*cpu +([0-9.]+) ms\)$/\1/p' "$err")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    [ -n "$frame" ] || { printf 'no frame in 5 s (load %s)' "$la"; return; }
    printf '%.0f ms (cpu %s ms, load %s)' "$(echo "($frame - $start) * 1000" | bc -l)" "$cpu" "$la"
}
echo "launch to first frame"
for round in $(seq 1 "$rounds"); do
    for i in "${!names[@]}"; do
        # A new home of a returning user: set up, nothing else written yet.
        home="$work/launch-${names[$i]}-$round"
        mkdir -p "$home/Library/Preferences"
        printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
            '<plist version="1.0"><dict><key>onboardingCompleted</key><true/></dict></plist>' \
            >"$home/Library/Preferences/QZ.Harbex.plist"
        first=$(launch "${names[$i]}" "${binaries[$i]}" "$home")
        later=()
        for _ in 1 2 3; do later+=("$(launch "${names[$i]}" "${binaries[$i]}" "$home")"); done
        printf '%-8s first start %s; later starts %s; %s; %s\n' "${names[$i]}" "$first" "${later[0]}" "${later[1]}" "${later[2]}"
    done
done
