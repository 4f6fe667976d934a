#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages needed to build the program (and, with --test, to test it; with
# --package, to pack it into a .deb), a font with Japanese glyphs for the window and Qt's own Japanese
# texts (its buttons and dialogs). With --screenshots, also the virtual screen and the tools that
# scripts/screenshots.sh drives it with.
# Quiet and quick when everything is already there.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libvips-dev nlohmann-json3-dev
          libstb-dev libgl-dev libgtest-dev libbenchmark-dev fonts-noto-cjk qt6-translations-l10n)
if [[ "${1:-}" == "--test" ]]; then
  # clang and its runtime for the sanitizer and fuzzing builds; clang-format for the format check
  packages+=(clang libclang-rt-14-dev clang-format)
elif [[ "${1:-}" == "--package" ]]; then
  # dpkg-shlibdeps and file, with which CPack finds the package's library dependencies
  packages+=(dpkg-dev file)
fi
if [[ "${1:-}" == "--screenshots" ]]; then
  # a screen without a monitor, a hand on its mouse and keyboard, and a camera (ImageMagick's import,
  # whose convert also draws the sample pictures)
  packages+=(xvfb xdotool imagemagick)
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
