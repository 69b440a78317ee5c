#!/usr/bin/env bash
# Launch to the dock's first painted frame, and the application's own CPU use
# over 30 s while the pointer is away and nothing changes. Runs Harbex as a
# returning user in a temporary home on a private virtual screen (1440 × 900).
#   Benchmarks/dockpanel/launch-and-idle.sh [build/dev]
set -euo pipefail
build=${1:-build/dev}
app="$build/Source/App/Harbex.app/Contents/MacOS/harbex"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Library/Preferences"
cat >"$home/Library/Preferences/QZ.Harbex.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>onboardingCompleted</key><true/></dict></plist>
PLIST
for n in $(seq 150 199); do [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }; done
Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
out="$home/out.txt"
launches=()
for run in 1 2 3 4 5; do
    start=$(date +%s.%N)
    HOME="$home" DISPLAY="$display" HARBEX_LAUNCH_TIMING=1 "$app" >"$out" 2>/dev/null &
    pid=$!
    for _ in $(seq 1 100); do grep -q first-frame "$out" && break; sleep 0.05; done
    frame=$(awk '/first-frame/ {print $2}' "$out")
    launches+=("$(echo "($frame - $start) * 1000" | bc -l | xargs printf '%.0f')")
    if [ "$run" -lt 5 ]; then kill "$pid"; wait "$pid" 2>/dev/null || true; fi
done
echo "launch to first frame (ms, 5 fresh processes): ${launches[*]}"
# The pointer rests at the top left, away from the dock; let the start-up's
# later steps (the file index's first walk from 4 s on) pass first.
sleep 45
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(cpu)
sleep 30
after=$(cpu)
kill "$pid"; wait "$pid" 2>/dev/null || true
kill "$xvfb"
echo "idle CPU over 30 s: $(echo "($after - $before) / $ticks / 30 * 100" | bc -l | xargs printf '%.3f') % of one core"
