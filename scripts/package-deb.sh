#!/usr/bin/env bash
# Builds the release programs (no tests, no benchmarks) with the hardening of distribution packages
# and packs them into a Debian package: <build>/square-counter_<version>-1_<arch>.deb with both
# programs in /usr/bin (stripped), their manual pages, the copyright file and the changelog, the
# desktop entry and the icon. Nothing here needs root except installing missing packages
# (install-deps.sh).
#
#   scripts/package-deb.sh            then: sudo apt-get install ./build-package/square-counter_*.deb
#
# SC_PACKAGE_BUILD_DIR chooses another build folder. One already configured (such as the CI's release
# build, configured with SC_HARDENING=ON) is reused as it is: only the packaging's own switches are
# turned on and only what the package holds is built, so nothing built before is built again.
# SC_WERROR=ON makes warnings errors.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SC_PACKAGE_BUILD_DIR:-$root/build-package}"
jobs="$(nproc)"

bash "$root/scripts/install-deps.sh" --package

if [[ -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -DSC_HARDENING=ON -DSC_PNG_ICON=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON ${SC_WERROR:+"-DSC_WERROR=$SC_WERROR"} >/dev/null
else
  cmake -S "$root" -B "$build" -G Ninja \
      -DCMAKE_BUILD_TYPE=Release -DSC_HARDENING=ON \
      -DSC_BUILD_TESTS=OFF -DSC_BUILD_BENCH=OFF -DSC_PNG_ICON=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
      ${SC_WERROR:+"-DSC_WERROR=$SC_WERROR"} >/dev/null
fi
if [[ $(cmake -L -N "$build" 2>/dev/null | grep '^CMAKE_BUILD_TYPE:') != *=Release ]]; then
  echo "package-deb.sh: $build is not a Release build" >&2
  exit 1
fi
targets=(square-counter-cli sc_package_files)
grep -q '^SC_BUILD_GUI:BOOL=ON' "$build/CMakeCache.txt" && targets+=(square-counter sc_png_icon)
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
rm -f "$build"/*.deb
# With CMAKE_SKIP_INSTALL_ALL_DEPENDENCY, CPack installs what was built above instead of building
# every target of the folder first (the tests too, in a reused build).
(cd "$build" && cpack -G DEB >/dev/null)

deb="$(ls "$build"/*.deb)"
dpkg-deb -I "$deb"
dpkg-deb -c "$deb"
echo "$deb"
