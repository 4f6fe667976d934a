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
# The box that closes a run with a failed image (the samples hold a file that is no picture).
done_title='完了（一部エラー）'
# Where the window's controls lie, in pixels from its top left corner; the upper part of the window
# does not change with the window's height.
folder_field=(390 75)
run_button=(170 326)
# The "結果" tab above the log.
results_tab=(90 398)
# The bottom row's leftmost button, from the bottom left corner.
preview_button=(60 28)
# In the preview, from its top left corner: the list's second picture, the "除外" and "設定"
# buttons, and where the sample's long bar lies once the settings panel is open (the picture fitted
# to what the panel leaves of the 1200-pixel wide window).
second_picture=(50 110)
exclusions_button=(368 21)
settings_button=(541 21)
bar_in_view=(500 519)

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

# Two scan-like JPEGs (tinted paper, a little blur and noise, compressed) with filled and outlined
# squares of the three colours, a long bar and a line of text that are not counted, and a file that is
# no picture (what the "結果" tab lists as a failure); the same pictures every time.
make_samples() {
  local folder=$1
  mkdir -p "$folder"
  local name seed
  for name in scan_01 scan_02; do
    seed=$([[ $name == scan_01 ]] && echo 1 || echo 2)
    convert -size 480x360 xc:'#f1ead8' \
      -fill '#cdd3d6' -draw "rectangle 30,30,55,55" -fill '#c23a3c' -draw "rectangle 100,40,121,61" \
      -fill '#ecc6cb' -draw "rectangle 170,35,193,58" \
      -fill none -stroke '#c23a3c' -strokewidth 2 -draw "rectangle 250,40,279,69" -stroke none \
      -fill '#333333' -draw "rectangle 262,52,267,57" \
      -fill '#cdd3d6' -draw "rectangle 40,120,63,143" -fill '#ecc6cb' -draw "rectangle 320,120,345,145" \
      -fill '#c23a3c' -draw "rectangle $((200 + 40 * seed)),200,$((219 + 40 * seed)),219" \
      -fill '#cdd3d6' -draw "rectangle 60,240,300,252" \
      -fill '#333333' -font DejaVu-Sans -pointsize 14 -draw "text 40,300 'Lot 12 / sample B'" \
      -fill none -stroke '#9aa3a6' -strokewidth 2 -draw "rectangle 380,220,409,249" -stroke none \
      -seed "$seed" -blur 0x0.7 -attenuate 0.4 +noise Gaussian -quality 72 "$folder/$name.jpg"
  done
  printf 'not a picture\n' >"$folder/notes.jpg"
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
  # A picture (the first listed is the file that is no picture), the regions not counted too
  # ("除外"), the settings beside it ("設定"), and the pointer on the bar, whose reason the status
  # line gives.
  on_screen xdotool mousemove --window "$other" "${second_picture[@]}" click 1
  sleep 1
  on_screen xdotool mousemove --window "$other" "${exclusions_button[@]}" click 1
  on_screen xdotool mousemove --window "$other" "${settings_button[@]}" click 1
  sleep 1
  on_screen xdotool mousemove --window "$other" "${bar_in_view[@]}"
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

# Settings for scans: squares read as ink on their paper, with a side range (as "例から設定" chooses
# them), written beside the program where it reads them.
HOME="$work/home" build/bin/square-counter-cli --ink-contrast 30 --min-edge-cover 0.85 --toward-paper 0.4 \
  --min-aspect 0.6 --max-side 100 --save-config "$work/program/config.json" >/dev/null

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
# The list of the run's images ("結果"), the pointer away from the buttons, so that none is drawn as
# hovered.
on_screen xdotool mousemove --window "$main" "${results_tab[@]}" click 1
on_screen xdotool mousemove 0 0
sleep 0.5
on_screen import -window "$main" -strip "$root/docs/screenshot-main.png"
echo "docs/screenshot-main.png"

if [[ $preview == 1 || ($preview == auto && $(has_preview_button && echo yes) == yes) ]]; then
  take_preview "$main"
fi
