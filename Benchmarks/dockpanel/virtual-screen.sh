# Sourced by the dock benchmarks: a temporary folder ($work) and the processes
# started ($pids), both gone when the script exits, and a virtual screen of
# 1440 × 900 with a compositor running, exported as DISPLAY.
#   start_virtual_screen [DISPLAY_NUMBER]   (else the first free one from 150)
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # An app may still write its settings into $work as it ends (mousepad
    # does); remove the folder once the script's own children have gone.
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

start_virtual_screen() {
    local display
    if [ -n "${1:-}" ]; then
        display=":$1"
    else
        for n in $(seq 150 199); do [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }; done
    fi
    export DISPLAY=$display
    Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
    xcompmgr >/dev/null 2>&1 &
    pids+=($!)
}

# A desktop session on the virtual screen: openbox as the window manager and a
# private session bus (exported as DBUS_SESSION_BUS_ADDRESS), for the apps
# below and the docks measured beside them.
start_desktop_session() {
    command -v openbox >/dev/null || { echo "missing: openbox" >&2; exit 1; }
    command -v dbus-daemon >/dev/null || { echo "missing: dbus-daemon" >&2; exit 1; }
    openbox >/dev/null 2>&1 &
    pids+=($!)
    local bus bus_pid
    { read -r bus; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    pids+=("$bus_pid")
    export DBUS_SESSION_BUS_ADDRESS=$bus
    sleep 1
}

# open_app_windows N: N windows of real apps, each left still once it shows
# (terminals, text editors, file manager windows and a few X programs), in a
# home of their own under $work. Needs xterm, mousepad and thunar; the X
# programs (xcalc, xedit, xlogo, xfontsel) where installed.
open_app_windows() {
    local count=$1 apps_home="$work/apps-home" opened=0 kind
    for tool in xterm mousepad thunar; do
        command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
    done
    mkdir -p "$apps_home"
    for i in $(seq 1 "$count"); do echo "note $i" >"$apps_home/note$i.txt"; mkdir -p "$apps_home/folder$i"; done
    local kinds=(xterm mousepad thunar xterm mousepad thunar xcalc xedit xterm mousepad thunar xlogo xfontsel)
    while [ "$opened" -lt "$count" ]; do
        kind=${kinds[$((opened % ${#kinds[@]}))]}
        command -v "$kind" >/dev/null || kind=xterm
        opened=$((opened + 1))
        case $kind in
        mousepad) HOME="$apps_home" mousepad "$apps_home/note$opened.txt" >/dev/null 2>&1 & ;;
        thunar) HOME="$apps_home" thunar "$apps_home/folder$opened" >/dev/null 2>&1 & ;;
        *) HOME="$apps_home" "$kind" >/dev/null 2>&1 & ;;
        esac
        pids+=($!)
        sleep 0.3
    done
    sleep 3
}
