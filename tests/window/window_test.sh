#!/bin/bash
# The program's own window, under xvfb-run with a 1600x1200 screen:
#   window_test.sh <tessaly> <scratch folder>
# Title, size, centring, minimum size, resizing, a page that renders, local data folder,
# exit code 0 after closing, nothing on standard error.
set -u
program=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
rm -rf "$work" && mkdir -p "$work" && fresh_home

# Arguments change nothing.
"$program" --no-such-option extra >"$work/stdout" 2>"$work/stderr" &
pid=$!
id=$(wait_window Tessaly) || fail "no window titled Tessaly"

eval "$(xdotool getwindowgeometry --shell "$id")"
[[ $WIDTH == 1040 && $HEIGHT == 820 ]] || fail "window is ${WIDTH}x$HEIGHT, not 1040x820"
read -r sw sh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
(( X == (sw - WIDTH) / 2 && Y == (sh - HEIGHT) / 2 )) ||
  fail "window at $X,$Y is not centred on ${sw}x$sh"
xprop -id "$id" WM_NORMAL_HINTS | grep -q "minimum size: 760 by 620" ||
  fail "no minimum size of 760x620: $(xprop -id "$id" WM_NORMAL_HINTS)"
xprop -id "$id" _NET_WM_ICON | grep -q "Icon (16 x 16)" || fail "no 16x16 window icon"
xprop -id "$id" WM_NAME | grep -q '= "Tessaly"$' || fail "title: $(xprop -id "$id" WM_NAME)"

# The page has rendered once the window shows text: dark pixels on its light surface.
dark=0
for _ in $(seq 90); do
  import -window "$id" "$work/window.png" 2>/dev/null &&
    dark=$(convert "$work/window.png" -colorspace Gray -threshold 35% -negate \
      -format "%[fx:round(mean*w*h)]" info:)
  ((dark > 2000)) && break
  sleep 0.5
done
((dark > 2000)) || fail "the page shows no text ($dark dark pixels; see $work/window.png)"

xdotool windowsize "$id" 1300 1000
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$id")"
[[ $WIDTH == 1300 && $HEIGHT == 1000 ]] || fail "window did not resize: ${WIDTH}x$HEIGHT"

[[ -d $XDG_DATA_HOME/com.quillfen.tessalyapp ]] ||
  fail "no web view data in $XDG_DATA_HOME/com.quillfen.tessalyapp"

close_and_wait "$id" "$pid"
expect_empty_stderr "$work/stderr"
echo "window test passed; screenshot in $work/window.png"
