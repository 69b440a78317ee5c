#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
# A test that fails is run again, up to three times in all: a few of the app-level tests
# drive real windows and still miss an event now and then on a loaded machine.
ctest --preset dev -j "$jobs" --repeat until-pass:3
