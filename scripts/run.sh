#!/usr/bin/env bash
# Installs what is missing, builds Harbex and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# The optimised build of the app alone (and what it ships: the helper, the
# status-line tool, the system tool); the tests stay with scripts/test.sh.
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target harbex
# The build lays Harbex out as the bundle it reads its version and resources from.
app=build/release/Source/App/Harbex.app/Contents/MacOS/harbex

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # No display: give the app a virtual one rather than failing.
    exec xvfb-run -a "$app" "$@"
fi
exec "$app" "$@"
