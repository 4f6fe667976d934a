#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages needed to build the program (and, with --test, to test it; with
# --package, to pack it into a .deb), a font with Japanese glyphs for the window and Qt's own Japanese
# texts (its buttons and dialogs). With --screenshots, also the virtual screen and the tools that
# scripts/screenshots.sh drives it with.
# Quiet and quick when everything is already there.
#
#   --test      everything scripts/test.sh needs, the Windows stage's packages included
#   --windows   what the Windows stage needs (scripts/windows-stage.sh): the MinGW-w64 cross-compiler,
#               wine to run the programs, GoogleTest's sources, npm to fetch the Windows libvips,
#               python3 to read the build's compile commands
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libvips-dev nlohmann-json3-dev
          libstb-dev libgl-dev libgtest-dev libbenchmark-dev fonts-noto-cjk qt6-translations-l10n)
windows=0
for option in "$@"; do
  case $option in
    --test)
      # clang and its runtime for the sanitizer and fuzzing builds; clang-format for the format check;
      # the package stage's tools (dpkg-shlibdeps and file for CPack, lintian to check the package)
      packages+=(clang libclang-rt-14-dev clang-format dpkg-dev file lintian)
      windows=1
      ;;
    --windows) windows=1 ;;
    --package)
      # dpkg-shlibdeps and file, with which CPack finds the package's library dependencies
      packages+=(dpkg-dev file)
      ;;
    --screenshots)
      # a screen without a monitor, a hand on its mouse and keyboard, and a camera (ImageMagick's
      # import, whose convert also draws the sample pictures)
      packages+=(xvfb xdotool imagemagick)
      ;;
    *) echo "install-deps.sh: unknown option $option (--test, --windows, --package, --screenshots)" >&2; exit 2 ;;
  esac
done
if [[ $windows -eq 1 ]]; then
  packages+=(g++-mingw-w64-x86-64-posix wine wine64 googletest python3)
  # npm only where there is none: a Node.js installed otherwise brings its own and would clash.
  command -v npm >/dev/null || packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Run as root or install sudo." >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
