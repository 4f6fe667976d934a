#!/usr/bin/env bash
# Configures and builds one CMake preset (default: release) into build*/.
# SC_WERROR=ON or OFF in the environment sets the CMake option SC_WERROR (warnings as errors);
# unset, the build keeps the value it was configured with (OFF in a new build). SC_HARDENING likewise
# sets SC_HARDENING (the hardening of distribution packages; Release builds only).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
cmake --preset "$preset" ${SC_WERROR:+"-DSC_WERROR=$SC_WERROR"} ${SC_HARDENING:+"-DSC_HARDENING=$SC_HARDENING"} >/dev/null
cmake --build --preset "$preset"
