#!/usr/bin/env bash
# Installs what is missing, builds Harbex and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target harbex
# The build lays Harbex out as the bundle it reads its version and resources from.
app=build/dev/Source/App/Harbex.app/Contents/MacOS/harbex

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # No display: give the app a virtual one rather than failing.
    exec xvfb-run -a "$app" "$@"
fi
exec "$app" "$@"
