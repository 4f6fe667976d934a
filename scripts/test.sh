#!/usr/bin/env bash
# Sets up a fresh Debian/Ubuntu machine, builds everything and runs every test: the layout check of
# the C++ sources, the release build, the engine and its tests cross-built for Windows and run under
# wine, the same tests under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under
# ThreadSanitizer, and a short run of every fuzz target. Window tests run without a display, on Qt's
# offscreen platform. Every build treats compiler warnings as errors. The release build is made with
# the hardening of distribution packages and packed into a Debian package, which lintian must pass
# without an error or a warning.
#
#   SC_TEST_STAGES="format release package windows asan tsan fuzz"   the stages to run (default: all)
#   SC_FUZZ_SECONDS=30                                       how long each fuzz target runs
#   SC_WERROR=OFF                                            let the builds pass despite warnings
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

stages="${SC_TEST_STAGES:-format release package windows asan tsan fuzz}"
# Read by scripts/build.sh and scripts/fuzz.sh as well.
export SC_WERROR="${SC_WERROR:-ON}"
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

bash scripts/install-deps.sh --test

stage() { [[ " $stages " == *" $1 "* ]]; }
banner() { printf '\n==== %s ====\n' "$*"; }

# A layout failure is reported, and fails the script, only after the other stages have run, so that
# it does not hide their results.
format_failed=0
if stage format; then
  banner "layout of the C++ sources (clang-format)"
  bash scripts/check-format.sh || format_failed=1
fi

if stage release; then
  banner "release build and tests"
  SC_HARDENING=ON bash scripts/build.sh release
  ctest --test-dir build --output-on-failure -j "$jobs"
fi

if stage package; then
  banner "Debian package and lintian"
  # The release build is packed as it is (nothing is compiled again); without it, a build of its own.
  if [[ -f build/CMakeCache.txt ]] && grep -q '^SC_HARDENING:BOOL=ON' build/CMakeCache.txt; then
    export SC_PACKAGE_BUILD_DIR="$root/build"
  fi
  bash scripts/package-deb.sh >/dev/null
  lintian --fail-on error,warning --display-info "${SC_PACKAGE_BUILD_DIR:-$root/build-package}"/square-counter_*.deb
fi

if stage windows; then
  banner "Windows: engine, command line and engine tests cross-built with MinGW-w64, run under wine"
  bash scripts/windows-stage.sh
fi

if stage asan; then
  banner "AddressSanitizer + UndefinedBehaviorSanitizer"
  bash scripts/build.sh asan
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
  LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600
fi

if stage tsan; then
  banner "ThreadSanitizer: the worker thread, the parallel run and the hand-off to the window"
  cmake --preset tsan -DSC_WERROR="$SC_WERROR" >/dev/null
  cmake --build --preset tsan --target batch_tests cli_tests ui_tests app_tests preview_tests
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 600 -E '_NOT_BUILT$'
fi

if stage fuzz; then
  banner "fuzz targets, ${SC_FUZZ_SECONDS:-30} s each"
  bash scripts/fuzz.sh "${SC_FUZZ_SECONDS:-30}"
fi

if [[ $format_failed -ne 0 ]]; then
  echo "test.sh: the C++ sources are not formatted as .clang-format says (see the format stage)" >&2
  exit 1
fi
