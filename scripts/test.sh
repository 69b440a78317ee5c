#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then
# clang-tidy on the sources changed since the last landed commit.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"
scripts/tidy-changed.py --jobs "$jobs"
