#!/usr/bin/env bash
# Builds the release programs (no tests, no benchmarks) and packs them into a Debian package:
# build-package/square-counter_<version>_<arch>.deb with both programs in /usr/bin, the desktop entry
# and the icon. Nothing here needs root except installing missing packages (install-deps.sh).
#
#   scripts/package-deb.sh            then: sudo apt-get install ./build-package/square-counter_*.deb
#
# SC_PACKAGE_BUILD_DIR chooses another build folder; SC_WERROR=ON makes warnings errors.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SC_PACKAGE_BUILD_DIR:-$root/build-package}"

bash "$root/scripts/install-deps.sh" --package

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DSC_BUILD_TESTS=OFF -DSC_BUILD_BENCH=OFF -DSC_PNG_ICON=ON \
    ${SC_WERROR:+"-DSC_WERROR=$SC_WERROR"} >/dev/null
cmake --build "$build"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)

deb="$(ls "$build"/*.deb)"
dpkg-deb -I "$deb"
dpkg-deb -c "$deb"
echo "$deb"
