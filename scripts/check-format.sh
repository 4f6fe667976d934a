#!/usr/bin/env bash
# Checks that every tracked C++ file under src/, tests/, bench/ and fuzz/ is laid out as
# .clang-format says. Lists the files that are not and exits 1; exits 0 when all are.
#
#   scripts/check-format.sh          check
#   scripts/check-format.sh --fix    rewrite the files that are not formatted, in place
#
# Uses clang-format 14 (Debian: apt-get install clang-format, or scripts/install-deps.sh --test);
# other versions lay out some code differently. $SC_CLANG_FORMAT names another binary.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
case "${1:-}" in
  "") ;;
  --fix) fix=1 ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

clang_format="${SC_CLANG_FORMAT:-}"
if [[ -z "$clang_format" ]]; then
  for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null; then clang_format="$candidate"; break; fi
  done
fi
if [[ -z "$clang_format" ]]; then
  echo "check-format.sh: clang-format not found (Debian: bash scripts/install-deps.sh --test)" >&2
  exit 2
fi
version="$("$clang_format" --version)"
if [[ "$version" != *"version 14."* ]]; then
  echo "check-format.sh: note: $version; the layout is tuned for clang-format 14" >&2
fi

mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
                                      'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')

unformatted=()
for f in "${files[@]}"; do
  if ! "$clang_format" --dry-run --Werror "$f" >/dev/null 2>&1; then
    unformatted+=("$f")
  fi
done

if [[ ${#unformatted[@]} -eq 0 ]]; then
  echo "check-format.sh: ${#files[@]} files formatted"
  exit 0
fi
if [[ $fix -eq 1 ]]; then
  "$clang_format" -i "${unformatted[@]}"
  printf 'formatted: %s\n' "${unformatted[@]}"
  exit 0
fi
echo "check-format.sh: ${#unformatted[@]} of ${#files[@]} files are not formatted as .clang-format says:" >&2
printf '  %s\n' "${unformatted[@]}" >&2
echo "Fix with: bash scripts/check-format.sh --fix (or $clang_format -i FILE...)" >&2
exit 1
