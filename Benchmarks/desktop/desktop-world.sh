#!/usr/bin/env bash
# The desktop world on a private virtual screen with a window manager:
# 1. launch to the dock's first painted frame with 200 desktop entries (each
#    with an icon in a hicolor theme), five fresh processes, beside the demo world;
# 2. the application's own CPU use over 30 s while 20 windows change their
#    titles every 100 ms (TitleChurn), beside 30 s with the same windows still.
#   Benchmarks/desktop/desktop-world.sh [build/dev]
# Needs Xvfb and a window manager (openbox).
set -euo pipefail
build=${1:-build/dev}
app="$build/Source/App/Harbex.app/Contents/MacOS/harbex"
churn="$build/Benchmarks/desktop/TitleChurn"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
home="$work/home"; data="$work/data"
mkdir -p "$home/Library/Preferences" "$data/applications" "$data/icons/hicolor/scalable/apps"
cat >"$home/Library/Preferences/QZ.Harbex.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>onboardingCompleted</key><true/></dict></plist>
PLIST
printf '[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n[scalable/apps]\nSize=128\nMinSize=1\nMaxSize=512\nType=Scalable\n' \
    >"$data/icons/hicolor/index.theme"
categories=(Development Game Graphics AudioVideo Office Network Utility System Education)
for i in $(seq 1 200); do
    hue=$(( (i * 37) % 360 ))
    printf '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><rect width="64" height="64" rx="14" fill="hsl(%d,70%%,50%%)"/><circle cx="32" cy="32" r="14" fill="white"/></svg>\n' \
        "$hue" >"$data/icons/hicolor/scalable/apps/app$i.svg"
    printf '[Desktop Entry]\nType=Application\nName=App %03d\nExec=true\nIcon=app%d\nCategories=%s;\n' \
        "$i" "$i" "${categories[$((i % 9))]}" >"$data/applications/app$i.desktop"
done
for n in $(seq 150 199); do [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }; done
Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp -noreset >/dev/null 2>&1 &
sleep 1
DISPLAY="$display" openbox >/dev/null 2>&1 &
sleep 1
run() { # world, then prints the launch times
    local out="$work/out.txt" times=()
    for _ in 1 2 3 4 5; do
        start=$(date +%s.%N)
        HOME="$home" DISPLAY="$display" XDG_DATA_HOME="$data" XDG_DATA_DIRS="$work/none" HARBEX_WORLD="$1" \
            HARBEX_LAUNCH_TIMING=1 "$app" >"$out" 2>/dev/null &
        pid=$!
        for _ in $(seq 1 200); do grep -q first-frame "$out" && break; sleep 0.05; done
        frame=$(awk '/first-frame/ {print $2}' "$out")
        times+=("$(echo "($frame - $start) * 1000" | bc -l | xargs printf '%.0f')")
        kill "$pid"; wait "$pid" 2>/dev/null || true
    done
    echo "${times[*]}"
}
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "launch to first frame, desktop world, 200 entries (ms): $(run desktop)"
echo "launch to first frame, demo world (ms):                 $(run demo)"

HOME="$home" DISPLAY="$display" XDG_DATA_HOME="$data" XDG_DATA_DIRS="$work/none" HARBEX_WORLD=desktop "$app" >/dev/null 2>&1 &
pid=$!
sleep 8
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
DISPLAY="$display" "$churn" 20 100000000 >/dev/null 2>&1 &   # the windows, titles still
still=$!
sleep 5
before=$(cpu "$pid"); sleep 30; after=$(cpu "$pid")
echo "CPU with 20 still windows over 30 s: $(echo "($after - $before) / $ticks / 30 * 100" | bc -l | xargs printf '%.2f') % of one core"
kill "$still"; wait "$still" 2>/dev/null || true
DISPLAY="$display" "$churn" 20 100 >/dev/null 2>&1 &
churning=$!
sleep 5
before=$(cpu "$pid"); churnBefore=$(cpu "$churning"); sleep 30; after=$(cpu "$pid"); churnAfter=$(cpu "$churning")
echo "CPU while 20 windows change titles every 100 ms, over 30 s: $(echo "($after - $before) / $ticks / 30 * 100" | bc -l | xargs printf '%.2f') % of one core (the windows' own program: $(echo "($churnAfter - $churnBefore) / $ticks / 30 * 100" | bc -l | xargs printf '%.2f') %)"
kill "$churning" "$pid"; wait "$churning" "$pid" 2>/dev/null || true
