#!/usr/bin/env bash
# The Windows stage of the test command: cross-builds the engine libraries, square-counter-cli and
# every engine test program for 64-bit Windows with MinGW-w64 (cmake/toolchains/mingw-w64-x86_64.cmake)
# and runs the tests with ctest under wine. The window is not built: Qt 6 for Windows cannot be had
# on a Debian machine; its code and its tests are compiled for syntax only (windows-window-syntax.sh).
# Run by scripts/test.sh (stage "windows"); the packages come from `bash scripts/install-deps.sh --windows`.
#
#   SC_WINDOWS_BUILD=build-windows                 the build folder
#   SC_WINDOWS_DEPS=.cache/windows-deps            where the Windows libvips packages are kept
#   SC_WERROR=ON|OFF                               warnings as errors (as the other stages)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build="${SC_WINDOWS_BUILD:-$root/build-windows}"
deps="${SC_WINDOWS_DEPS:-$root/.cache/windows-deps}"
# The libvips for Windows and the sources of its C++ binding: one release of both packages.
vips_version=1.3.3
vips_packages=(@img/sharp-libvips-win32-x64 @img/sharp-libvips-dev)

# 1. The Windows libvips: fetched once with npm into the cache folder, unpacked anew when missing.
mkdir -p "$deps"
for package in "${vips_packages[@]}"; do
  tarball="$deps/$(echo "${package#@}" | tr / -)-$vips_version.tgz"
  if [[ ! -s $tarball ]]; then
    (cd "$deps" && npm pack --silent "$package@$vips_version" >/dev/null)
  fi
  case $package in
    *-dev) unpacked="$deps/dev" ;;
    *) unpacked="$deps/win" ;;
  esac
  if [[ ! -f $unpacked/package/package.json ]] || ! grep -q "\"version\": \"$vips_version\"" "$unpacked/package/package.json"; then
    rm -rf "$unpacked" && mkdir -p "$unpacked"
    tar xzf "$tarball" -C "$unpacked"
  fi
done

# 2. The cross-build: no window, no benchmarks, GoogleTest from Debian's sources, the stand-ins for
#    what wine lacks.
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DSC_BUILD_GUI=OFF -DSC_BUILD_BENCH=OFF -DSC_BUILD_FUZZ=OFF \
  -DSC_GTEST_FROM_SOURCE=ON -DSC_WINE_STAND_INS=ON \
  -DSC_VIPS_ROOT="$deps" \
  ${SC_WERROR:+"-DSC_WERROR=$SC_WERROR"} >/dev/null
cmake --build "$build" -j "$(nproc)"

# 2b. The window and its tests, which a Windows build with Qt compiles too: for syntax only, against
#     the host's Qt headers (Qt for Windows cannot be had here; the script says what this leaves out).
bash scripts/windows-window-syntax.sh "$build"

# 3. The tests under wine, in a prefix of their own made anew for each run. wineboot's own server
#    ends first ("-p" refuses while one runs); then a server that stays, with wine's services started
#    before ctest: started by the first test instead, they would keep ctest's output pipe open and
#    ctest would wait for ever.
prefix=$(mktemp -d "${TMPDIR:-/tmp}/sc-wine-XXXXXX")
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
finish() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap finish EXIT
wineboot --init </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
# Now and then wine fails to start a test program at all: the test "fails" in no time with no
# output, and passes when run again. Failures get one more run, with wine's own errors shown, so that
# such a start-up failure does not fail the stage while a test that really fails still does.
if ! ctest --test-dir "$build" --output-on-failure -j 2 --timeout 120; then
  echo "windows-stage: running the failed tests once more, with wine's errors shown" >&2
  WINEDEBUG=err+all ctest --test-dir "$build" --rerun-failed --output-on-failure -j 1 --timeout 120
fi
