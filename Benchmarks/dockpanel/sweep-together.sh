#!/usr/bin/env bash
# Two (or more) Harbex builds swept at the same time, so that a busy machine moves them alike.
#   Benchmarks/dockpanel/sweep-together.sh ROUNDS NAME=BINARY NAME=BINARY ...
# Each build runs on its own virtual screen (1440 × 900, a compositor running) in its own home,
# with 40 pinned apps and "hoverEffect" from EFFECT (magnify unless set); per round the pointer sweeps
# every dock at once for 10 s at 60 moves a second (one xdotool each) and the CPU of each build is
# printed in % of one core. Needs Xvfb, xcompmgr, xdotool.
set -euo pipefail
rounds=$1; shift
here=$(dirname "$(realpath "$0")")
demo="$here/../../Resources/DemoWorld/SystemRoot/Applications"
work=$(mktemp -d)
python3 - "$work" "$demo" "$here" <<'PY'
import os, plistlib, sys
work, demo, here = sys.argv[1:4]
sys.path.insert(0, here)
from bench_apps import make_apps
paths=[b for b,_,_ in make_apps(os.path.join(work, "apps"), demo)]
with open(os.path.join(work, "prefs.plist"), "wb") as f:
    plistlib.dump({"onboardingCompleted": True, "hoverEffect": os.environ.get("EFFECT","magnify"), "pinnedApps": paths}, f)
PY
python3 - > "$work/sweep.xdo" <<'PY'
moves=600; left,right,y=110,1330,880
out=[]
for i in range(moves):
    ph=(i/moves)*2; x=left+(right-left)*(ph if ph<=1 else 2-ph)
    out.append(f"mousemove {int(x)} {y} sleep 0.0166")
print(" ".join(out))
PY
for r in $(seq 1 "$rounds"); do
  pids=(); extra=(); names=(); displays=()
  d=150
  for pair in "$@"; do
    while [ -e "/tmp/.X$d-lock" ]; do d=$((d+1)); done
    Xvfb ":$d" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 & extra+=($!)
    sleep 0.5
    DISPLAY=":$d" xcompmgr >/dev/null 2>&1 & extra+=($!)
    home="$work/home-${pair%%=*}"; if [ ! -d "$home" ]; then mkdir -p "$home/Library/Preferences" "$home/runtime" "$home/tmp"; chmod 700 "$home/runtime"; cp "$work/prefs.plist" "$home/Library/Preferences/QZ.Harbex.plist"; fi
    DISPLAY=":$d" HOME="$home" TMPDIR="$home/tmp" XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 "${pair#*=}" >/dev/null 2>&1 & pids+=($!); names+=("${pair%%=*}"); displays+=(":$d")
    d=$((d+1))
  done
  sleep 9
  for dd in "${displays[@]}"; do DISPLAY=$dd xdotool mousemove 720 300; done
  sleep 1
  declare -A before=()
  for p in "${pids[@]}"; do before[$p]=$(awk '{print $14+$15}' /proc/$p/stat); done
  start=$(date +%s.%N)
  sp=()
  for dd in "${displays[@]}"; do DISPLAY=$dd xdotool $(cat "$work/sweep.xdo") & sp+=($!); done
  wait "${sp[@]}"
  end=$(date +%s.%N)
  line="round $r (load $(cut -d' ' -f1 /proc/loadavg)):"
  for i in "${!pids[@]}"; do p=${pids[$i]}; a=$(awk '{print $14+$15}' /proc/$p/stat); line+=" ${names[$i]} $(echo "($a - ${before[$p]}) / 100 / ($end - $start) * 100" | bc -l | xargs printf '%.1f') %"; done
  echo "$line"
  kill "${pids[@]}" 2>/dev/null; sleep 1; kill "${extra[@]}" 2>/dev/null; wait 2>/dev/null || true
done
rm -rf "$work"
