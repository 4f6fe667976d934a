#!/usr/bin/env bash
# Sets up a fresh Debian/Ubuntu machine, builds the program and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release
exec build/bin/square-counter
