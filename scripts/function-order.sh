#!/usr/bin/env bash
# Writes Source/App/function-order.txt: the functions of the app that its start
# and the dock's use run, in the order the optimised build lays them out first.
#
#   scripts/function-order.sh [BINARY]
#
# BINARY is a release build of the app (by default the one scripts/run.sh
# builds). It runs under callgrind on a virtual screen (1440 × 900, a
# compositor running) three times: a returning user's start with the demo
# world's dock, then 40 pinned apps swept along with the pointer magnified and
# highlighted. Every function of the binary that ran is listed, by its linker
# name. The kernel maps a program's code in blocks of 64 KB around each page it
# runs; the app's running code scattered among the code of everything else
# made nearly all of its 13 MB resident. Takes about five minutes. Needs
# valgrind, Xvfb, xcompmgr, xdotool, python3.
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build/release/Source/App/Harbex.app/Contents/MacOS/harbex}")
for tool in valgrind Xvfb xcompmgr xdotool python3; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
here=$(realpath Benchmarks/dockpanel)
demo_apps=$(realpath Resources/DemoWorld/SystemRoot/Applications)
. "$here/virtual-screen.sh"
start_virtual_screen

python3 - "$work" "$demo_apps" "$here" <<'PY'
import os, plistlib, sys
work, demo, here = sys.argv[1:4]
sys.path.insert(0, here)
from bench_apps import make_apps
paths = [bundle for bundle, _, _ in make_apps(os.path.join(work, "apps"), demo)]
scenarios = {"returning": {"onboardingCompleted": True},
             "magnify": {"onboardingCompleted": True, "hoverEffect": "magnify", "pinnedApps": paths},
             "highlight": {"onboardingCompleted": True, "hoverEffect": "highlight", "pinnedApps": paths}}
for name, settings in scenarios.items():
    with open(os.path.join(work, name + ".plist"), "wb") as f:
        plistlib.dump(settings, f)
moves, left, right = 300, 110, 1330
with open(os.path.join(work, "sweep.xdo"), "w") as f:
    f.write(" ".join(f"mousemove {int(left + (right - left) * (i / moves if i <= moves else 2 - i / moves))} 880 "
                     "sleep 0.0166" for i in range(2 * moves)))
PY

for scenario in returning magnify highlight; do
    home="$work/home-$scenario"
    mkdir -p "$home/Library/Preferences" "$home/runtime" && chmod 700 "$home/runtime"
    cp "$work/$scenario.plist" "$home/Library/Preferences/QZ.Harbex.plist"
    HOME="$home" XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 valgrind --tool=callgrind --demangle=no \
        --callgrind-out-file="$work/$scenario.%p" "$binary" >"$home/out.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    for _ in $(seq 120); do
        xdotool search --name '^Harbex$' >/dev/null 2>&1 && break
        sleep 1
    done
    sleep 40 # the start-up's later steps, slowed by callgrind
    xdotool mousemove 720 300
    sleep 2
    [ "$scenario" = returning ] || xdotool $(cat "$work/sweep.xdo")
    sleep 5
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done

# Each profile names a function once with its object and number ("fn=(12) name"),
# later by the number alone; the app's own functions are those whose object is it.
python3 - "$binary" "$work"/returning.* "$work"/magnify.* "$work"/highlight.* >"$work/order.txt" <<'PY'
import re, sys
binary, profiles = sys.argv[1], sys.argv[2:]
ran = set()
for profile in profiles:
    objects, functions, current = {}, {}, None
    for line in open(profile, errors="replace"):
        kind, _, rest = line.partition("=")
        if kind not in ("ob", "cob", "fn", "cfn"):
            continue
        m = re.match(r"\((\d+)\)(?: (.*))?", rest.strip())
        if not m:
            continue
        table = objects if kind in ("ob", "cob") else functions
        if m.group(2):
            table[m.group(1)] = m.group(2)
        if kind == "ob":
            current = objects.get(m.group(1))
        elif kind == "fn" and current == binary:
            ran.add(re.sub(r"'\d+$", "", functions[m.group(1)]))
# Functions without a symbol are named by their address: nothing to order them by.
print("\n".join(sorted(name for name in ran if not name.startswith("0x") and " " not in name)))
PY
# Replaced only once the whole list is written.
mv "$work/order.txt" Source/App/function-order.txt
echo "$(wc -l <Source/App/function-order.txt) functions in Source/App/function-order.txt" >&2
