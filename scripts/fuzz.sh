#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each for SECONDS seconds on a seed corpus generated at run time.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      SECONDS defaults to 30; TARGETs default to all four
#
# The build, the growing corpora, crash files and logs stay under build-fuzz/ (or $SC_FUZZ_BUILD_DIR).
# SC_WERROR=ON or OFF in the environment sets the CMake option of that name (warnings as errors).
# Exits non-zero when the build fails or any target finds a crash, a leak or a hang.
set -euo pipefail

seconds="${1:-30}"
[[ $# -gt 0 ]] && shift
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SC_FUZZ_BUILD_DIR:-$root/build-fuzz}"
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(fuzz_image fuzz_settings fuzz_color_code fuzz_number_text)

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [[ "$seconds" -lt 1 ]]; then
    echo "usage: $0 [SECONDS] [TARGET...]" >&2
    exit 2
fi

cxx="${SC_FUZZ_CXX:-}"
if [[ -z "$cxx" ]]; then
    for candidate in clang++ clang++-14 clang++-15 clang++-16; do
        if command -v "$candidate" >/dev/null; then cxx="$candidate"; break; fi
    done
fi
if [[ -z "$cxx" ]]; then
    echo "fuzz.sh: clang++ not found (Debian: apt-get install clang)" >&2
    exit 2
fi

# The libraries get the fuzzer's coverage instrumentation and the sanitizers too; the targets add
# -fsanitize=fuzzer themselves (fuzz/CMakeLists.txt).
flags="-g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_CXX_FLAGS="$flags" \
    -DSC_BUILD_FUZZ=ON -DSC_BUILD_GUI=OFF -DSC_BUILD_TESTS=OFF -DSC_BUILD_BENCH=OFF \
    ${SC_WERROR:+"-DSC_WERROR=$SC_WERROR"} >/dev/null
cmake --build "$build" --target sc_fuzz -j "${SC_FUZZ_BUILD_JOBS:-2}"

export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

seeds="$build/fuzz-seeds"
rm -rf "$seeds"
"$build/bin/make_fuzz_seeds" "$seeds"
mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"

failed=()
summary=()
for target in "${targets[@]}"; do
    exe="$build/bin/$target"
    if [[ ! -x "$exe" ]]; then
        echo "fuzz.sh: no such target: $target" >&2
        exit 2
    fi
    corpus="$build/fuzz-corpus/$target"
    mkdir -p "$corpus"
    options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1
             -artifact_prefix="$build/fuzz-artifacts/$target-")
    case "$target" in
        fuzz_image) options+=(-max_len=65536) ;;
        fuzz_settings) options+=(-dict="$root/fuzz/settings.dict" -max_len=4096) ;;
        fuzz_number_text) options+=(-dict="$root/fuzz/number.dict" -max_len=512) ;;
        fuzz_color_code) options+=(-max_len=128) ;;
    esac
    log="$build/fuzz-logs/$target.log"
    echo "== $target: ${seconds}s (log: $log)"
    status=0
    "$exe" "${options[@]}" "$corpus" "$seeds/$target" >"$log" 2>&1 || status=$?
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1 || true)"
    if [[ $status -ne 0 ]]; then
        failed+=("$target")
        tail -n 60 "$log" >&2
        summary+=("$target: FAILED (exit $status) after ${runs:-?} executions; see $log and $build/fuzz-artifacts/")
    else
        summary+=("$target: ${runs:-?} executions, no findings")
    fi
done

echo
printf '%s\n' "${summary[@]}"
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "fuzz.sh: findings in: ${failed[*]}" >&2
    exit 1
fi
