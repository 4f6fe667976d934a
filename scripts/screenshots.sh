#!/usr/bin/env bash
# Makes the README's pictures of the window on a virtual screen (Xvfb):
#   docs/screenshot-main.png     the main window after a run on a few generated pictures
#   docs/screenshot-preview.png  the preview window, once the main window has a "プレビュー..." button
# Installs what is missing (apt-get, as root or with sudo), builds the release build, and runs the
# program from a copy in a folder of its own, with its own home folder, so that neither the user's
# settings nor a config.json beside the built program are read or written.
#
#   SC_SCREENSHOT_DISPLAY=98    the virtual screen's display number
#   SC_SCREENSHOT_PREVIEW=auto  1: take the preview window too, 0: never, auto: when the button exists
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

display=":${SC_SCREENSHOT_DISPLAY:-98}"
preview="${SC_SCREENSHOT_PREVIEW:-auto}"
# The window's title, and the title of the box that closes a run without failures.
main_title='カラー指定 四角形画像解析ツール'
done_title='完了'
# Where the window's controls lie, in pixels from its top left corner; the upper part of the window
# does not change with the window's height.
folder_field=(390 75)
run_button=(170 326)
# The bottom row's leftmost button, from the bottom left corner.
preview_button=(60 28)
# The preview's "除外" button, from its top left corner.
exclusions_button=(368 21)

die() {
  echo "screenshots.sh: $*" >&2
  exit 1
}

bash scripts/install-deps.sh
bash scripts/install-deps.sh --screenshots
bash scripts/build.sh release

# Fixed paths rather than random ones: they show in the picture's log.
work="${TMPDIR:-/tmp}/square-counter-screenshots"
rm -rf "$work"
mkdir -p "$work/program" "$work/home/.config" "$work/runtime"
chmod 700 "$work/runtime"
cp build/bin/square-counter "$work/program/"

xvfb_pid=""
app_pid=""
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Six pictures, three of them in a subfolder, with filled and outlined squares in the three colours
# on a grid of 40-pixel cells, and in some empty cells a speck or a bar that is not counted (what the
# preview's "除外" shows); the same pictures every time.
make_samples() {
  local folder=$1
  local colours=('#d0d7db' '#c83838' '#f2cbd1')
  local name cell x y side colour
  mkdir -p "$folder/day2"
  RANDOM=7
  for name in plate_01 plate_02 plate_03 day2/plate_04 day2/plate_05 day2/plate_06; do
    local draw=()
    for cell in $(seq 0 47); do
      x=$((cell % 8 * 40 + 8 + RANDOM % 8))
      y=$((cell / 8 * 40 + 8 + RANDOM % 8))
      colour=${colours[RANDOM % 3]}
      if ((RANDOM % 3 != 0)); then
        if ((RANDOM % 5 == 0)); then
          draw+=(-fill "$colour" -stroke none)
          if ((RANDOM % 2 == 0)); then
            draw+=(-draw "rectangle $x,$((y + 8)),$((x + 2)),$((y + 10))")
          else
            draw+=(-draw "rectangle $x,$((y + 8)),$((x + 23)),$((y + 12))")
          fi
        fi
        continue
      fi
      side=$((14 + RANDOM % 10))
      if ((RANDOM % 4 == 0)); then
        draw+=(-fill none -stroke "$colour" -strokewidth 2)
      else
        draw+=(-fill "$colour" -stroke none)
      fi
      draw+=(-draw "rectangle $x,$y,$((x + side - 1)),$((y + side - 1))")
    done
    convert -size 320x240 xc:white +antialias "${draw[@]}" "$folder/$name.png"
  done
}

# Waits up to 30 s for a visible window whose title matches; prints its id.
wait_for_window() {
  local id
  id=$(DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -1) ||
    die "no window '$1' appeared"
  sleep 1  # drawn, not only mapped
  echo "$id"
}

on_screen() { DISPLAY=$display "$@"; }

# The preview window: the program's visible window other than the main one, after its button.
take_preview() {
  local main=$1 height other=""
  height=$(on_screen xdotool getwindowgeometry --shell "$main" | sed -n 's/^HEIGHT=//p')
  on_screen xdotool mousemove --window "$main" "${preview_button[0]}" $((height - preview_button[1])) click 1
  for _ in $(seq 100); do
    other=$(on_screen xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -vx "$main" | head -1 || true)
    [[ -n $other ]] && break
    sleep 0.3
  done
  [[ -n $other ]] || die "no preview window appeared after its button"
  sleep 1
  # The regions not counted too ("除外", the toolbar's fourth button), the pointer off the picture.
  on_screen xdotool mousemove --window "$other" "${exclusions_button[@]}" click 1 mousemove 0 0
  sleep 1
  on_screen import -window "$other" -strip "$root/docs/screenshot-preview.png"
  echo "docs/screenshot-preview.png"
}

has_preview_button() { grep -rqF '"プレビュー..."' src/app; }

make_samples "$work/scans"

[[ -e "/tmp/.X${display#:}-lock" ]] && die "display $display is in use (SC_SCREENSHOT_DISPLAY chooses another)"
# Room for the window at its full size.
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  on_screen xdotool getmouselocation >/dev/null 2>&1 && break
  sleep 0.1
done

env -u QT_QPA_PLATFORM DISPLAY="$display" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_RUNTIME_DIR="$work/runtime" LANG=C.UTF-8 "$work/program/square-counter" >"$work/program.log" 2>&1 &
app_pid=$!
main=$(wait_for_window "$main_title")

# The input folder, typed into its field; then the run.
on_screen xdotool mousemove --window "$main" "${folder_field[@]}" click 1
on_screen xdotool type --delay 10 "$work/scans"
on_screen xdotool mousemove --window "$main" "${run_button[@]}" click 1
box=$(wait_for_window "^$done_title\$") || die "the run did not end with '$done_title' (see $work/program.log)"
[[ -f "$work/home/square_output/square_results.csv" ]] || die "the run wrote no table"
on_screen xdotool windowfocus --sync "$box" key Return
for _ in $(seq 50); do
  on_screen xdotool search --onlyvisible --name "^$done_title\$" >/dev/null 2>&1 || break
  sleep 0.1
done
# The pointer away from the buttons, so that none is drawn as hovered.
on_screen xdotool mousemove 0 0
sleep 0.5
on_screen import -window "$main" -strip "$root/docs/screenshot-main.png"
echo "docs/screenshot-main.png"

if [[ $preview == 1 || ($preview == auto && $(has_preview_button && echo yes) == yes) ]]; then
  take_preview "$main"
fi
