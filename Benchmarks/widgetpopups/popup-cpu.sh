#!/usr/bin/env bash
# Each widget popup's CPU use beyond the idle dock. Harbex runs as a returning
# user in a temporary home on a private virtual screen (1440 × 900) with only
# widgets on its dock (at most eight at a time, so that none is drawn smaller);
# for each widget the popup is opened with a click on its tile and left open
# for 10 s, and the application's CPU time over those 10 s is compared with the
# same dock idle, popup closed. The last column is the main thread's share of
# it (where views are built and drawn), which the other threads' work (file
# watching, requests) does not blur.
#   Benchmarks/widgetpopups/popup-cpu.sh [build/dev] [kind[:style] ...]
# Kinds are the stored names ("clock:timer", "network", "aiUsage" …); a
# "clock:timer+" or "clock:pomodoro+" popup also starts its timer (Space) first,
# and pauses it again (Space) before the popup closes.
# FIRST_DISPLAY: the lowest virtual screen number to use (150 unless set).
# THREADS=1: also each thread's share of an open popup's 10 s (0.1 % of a core or more), by name
# and id (what runs off the main thread: file watching, requests, a speed test's client).
# PERF_DIR: a folder where each open popup's 10 s are recorded with `perf record -g`
# (KIND_STYLE.data), to see what costs; PERF_ARGS replaces -g ("--call-graph dwarf -F 1000").
set -euo pipefail
build=${1:-build/dev}
shift || true
app="$build/Source/App/Harbex.app/Contents/MacOS/harbex"
[ -x "$app" ] || { echo "no program at $app" >&2; exit 1; }
if [ $# -gt 0 ]; then kinds=("$@"); else
    kinds=(clock:digital clock:timer+ clock:pomodoro calendar weather aiUsage cpuTemperature network
           battery media notes clipboard search currency quickToggles shelf reminders screenshots system)
fi
seconds=${SECONDS_OPEN:-10}
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
main() { awk '{print $14 + $15}' "/proc/$1/task/$1/stat"; }
percent() { echo "($2 - $1) / $ticks / $seconds * 100" | bc -l | xargs printf '%.2f'; }
# Each thread's CPU ticks, "tid name ticks" a line (the name is the part of stat between parentheses).
threads() {
    local stat
    for stat in /proc/"$1"/task/*/stat; do
        sed -E 's/^([0-9]+) \((.*)\) [A-Za-z] (([^ ]+ ){10})([0-9]+) ([0-9]+).*/\1 \2 \5 \6/' "$stat" 2>/dev/null |
            awk '{ name = $2; for (i = 3; i < NF - 1; i++) name = name "_" $i; print $1, name, $(NF - 1) + $NF }'
    done
}
# Each thread's share of a core between two lists of threads() (a thread new since the first from 0), where 0.1 % or more.
thread_shares() {
    awk -v ticks="$ticks" -v seconds="$seconds" '
        FNR == NR { start[$1] = $3; next }
        {
            used = ($3 - ($1 in start ? start[$1] : 0)) / ticks / seconds * 100
            if (used >= 0.1) printf "    thread %-16s %-8s %6.2f %% of a core\n", $2, $1, used
        }' "$1" "$2"
}

run_session() {
    local home display xvfb pid
    home=$(mktemp -d)
    mkdir -p "$home/Library/Preferences"
    # The widgets, small and in order, on a dock that shows only widgets.
    python3 - "$home" "$@" <<'PY'
import json, plistlib, sys, uuid
home, *entries = sys.argv[1:]
widgets = []
for entry in entries:
    kind, _, style = entry.rstrip("+").partition(":")
    w = {"id": str(uuid.uuid4()).upper(), "kind": kind, "size": "small", "order": len(widgets), "isEnabled": True,
         "layoutVersion": 2}
    if style:
        w["style"] = style
    widgets.append(w)
prefs = {"onboardingCompleted": True, "dockMode": "widgetsOnly", "iconSize": 76,
         "dockWidgets": json.dumps(widgets, separators=(",", ":")).encode()}
with open(f"{home}/Library/Preferences/QZ.Harbex.plist", "wb") as f:
    plistlib.dump(prefs, f)
PY
    for n in $(seq "${FIRST_DISPLAY:-150}" 199); do [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }; done
    Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    # A temporary folder of its own: the shared one, where compilers write all the time, would keep
    # the application's watchers busy and blur the figures.
    mkdir -p "$home/tmp" "$home/bin"
    # A speed-test client that answers nothing for a minute: "network+" runs a test that
    # stays in its first phase, with its spinner and "Testing…", for all of its 10 s.
    printf '#!/bin/sh\nexec sleep 60\n' >"$home/bin/speedtest-cli"
    chmod +x "$home/bin/speedtest-cli"
    local run=()
    # A battery where the machine has none: the folder stands in for the kernel's power supplies,
    # seen by the application alone (a mount namespace of its own).
    [ -n "${POWER_SUPPLY:-}" ] && run=(unshare -rm sh -c 'mount --bind "$0" /sys/class/power_supply && exec "$@"'
                                       "$POWER_SUPPLY")
    HOME="$home" TMPDIR="$home/tmp" DISPLAY="$display" LANG=C.UTF-8 PATH="$home/bin:$PATH" "${run[@]}" "$app" \
        >"$home/app.log" 2>&1 &
    pid=$!
    sleep 12 # the start-up's later steps
    local n=$# x=76
    # The bar of n small widgets, centred on the screen (the dock's layout rules).
    local spacing pad inset length
    spacing=$(echo "x=$x; s=0.0625*x; if (s < 2) s=2; s" | bc -l)
    pad=$(echo "x=$x; p=0.13*x; if (p < 5) p=5; p" | bc -l)
    inset=$(echo "0.04*$x" | bc -l)
    length=$(echo "$n*$x + ($n-1)*$spacing + 2*$pad + $inset" | bc -l)
    local y gap bar
    gap=$(echo "x=$x; g=0.07*x; if (g < 3) g=3; g" | bc -l)
    bar=$(echo "x=$x; b=0.16*x; if (b < 6) b=6; b" | bc -l)
    y=$(echo "900 - $gap - $bar - $x/2" | bc -l | xargs printf '%.0f')
    DISPLAY="$display" xdotool mousemove 720 200
    local before after idle i=0 mainBefore mainIdle
    before=$(cpu "$pid"); mainBefore=$(main "$pid"); sleep "$seconds"; after=$(cpu "$pid")
    idle=$(percent "$before" "$after"); mainIdle=$(percent "$mainBefore" "$(main "$pid")")
    printf '%-18s %7s %% of a core (dock idle, no popup; main thread %s)\n' "(idle)" "$idle" "$mainIdle"
    for entry in "$@"; do
        local cx
        cx=$(echo "720 - $length/2 + $pad + $i*($x + $spacing) + $x/2" | bc -l | xargs printf '%.0f')
        # The ring in the middle of a timer's small tile starts and pauses the timer: its popup opens
        # from the tile's top edge.
        local cy=$y
        case "$entry" in clock:timer* | clock:pomodoro*) cy=$((y - 30)) ;; esac
        DISPLAY="$display" xdotool mousemove "$cx" "$cy" click 1
        sleep 1.5
        case "$entry" in
        network+) # the popup's "Speed Test" button, 208 points right of the tile and 613 down
            DISPLAY="$display" xdotool mousemove "$((cx + 208))" 613 click 1; sleep 0.5 ;;
        *+) DISPLAY="$display" xdotool key space; sleep 0.5 ;;
        esac
        DISPLAY="$display" xdotool mousemove 720 120
        sleep 0.5
        before=$(cpu "$pid"); mainBefore=$(main "$pid")
        [ -n "${THREADS:-}" ] && threads "$pid" >"$home/threads.before"
        if [ -n "${PERF_DIR:-}" ]; then
            # The samples of the open popup, for `perf report -i`; the figures then include perf's own cost.
            perf record ${PERF_ARGS:--g} -q -p "$pid" -o "$PERF_DIR/${entry//[:+]/_}.data" -- sleep "$seconds" 2>/dev/null
        else
            sleep "$seconds"
        fi
        after=$(cpu "$pid")
        local open mainOpen
        open=$(percent "$before" "$after"); mainOpen=$(percent "$mainBefore" "$(main "$pid")")
        printf '%-18s %7s %% of a core open, %6s beyond the idle dock (main thread %6s beyond)\n' "$entry" "$open" \
            "$(echo "$open - $idle" | bc -l | xargs printf '%.2f')" "$(echo "$mainOpen - $mainIdle" | bc -l | xargs printf '%.2f')"
        if [ -n "${THREADS:-}" ]; then
            threads "$pid" >"$home/threads.after"
            thread_shares "$home/threads.before" "$home/threads.after" | sort -k4 -nr
        fi
        [ -n "${SHOTS:-}" ] && DISPLAY="$display" import -window root "$SHOTS/popup-$i.png" 2>/dev/null || true
        # A timer left running would go on ticking in its tile and be counted in every popup after it.
        case "$entry" in network+) ;; *+) DISPLAY="$display" xdotool key space; sleep 0.5 ;; esac
        DISPLAY="$display" xdotool key Escape
        sleep 1.5
        i=$((i + 1))
    done
    before=$(cpu "$pid"); sleep "$seconds"; after=$(cpu "$pid")
    printf '%-18s %7s %% of a core (every popup closed again)\n' "(closed)" "$(percent "$before" "$after")"
    kill "$pid"; wait "$pid" 2>/dev/null || true
    kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
    rm -rf "$home"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((start = 0; start < ${#kinds[@]}; start += 8)); do
    run_session "${kinds[@]:start:8}"
done
