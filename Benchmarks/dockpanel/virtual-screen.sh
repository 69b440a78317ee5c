# Sourced by the dock benchmarks: a temporary folder ($work) and the processes
# started ($pids), both gone when the script exits, and a virtual screen of
# 1440 × 900 with a compositor running, exported as DISPLAY.
#   start_virtual_screen [DISPLAY_NUMBER]   (else the first free one from 150)
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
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
