#!/usr/bin/env bash
# Sets up a fresh Debian/Ubuntu machine, builds everything and runs every test
# (window tests without a display, on Qt's offscreen platform).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
bash scripts/build.sh release
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$(nproc)"
