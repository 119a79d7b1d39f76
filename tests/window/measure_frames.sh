#!/bin/bash
# Frame times of the real program under Xvfb (software GL) with the functional check started
# and the 3D guide drawing, and whether 100 ms presses of a scripted pad are seen: a
# measurement, not a test.
#   (cd page && node bench/window-probe-script.mjs /abs/probe.js 30)
#   xvfb-run -a -s "-screen 0 1600x1200x24" bash measure_frames.sh <frame_probe> /abs/probe.js
# The fake pad stands behind navigator.getGamepads in the page; the rest is the program as
# it runs. Prints the median, 95th percentile and longest time between animation frames and,
# per press, whether the tile showed it pressed and whether the check counted it.
set -u
probe=$1
script=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/common.sh"

fresh_home
"$probe" "$script" >"$work/out" 2>"$work/err" &
pid=$!
wait_line REPORT 300 "$work/out" || { cat "$work/err" >&2; fail "no report from the page"; }
id=$(wait_window Tessaly) || fail "no window"
close_and_wait "$id" "$pid"
sed -n 's/^REPORT //p' "$work/out" | /usr/bin/python3 -c '
import json, sys
r = json.load(sys.stdin)
if "error" in r:
    sys.exit("the page probe failed: " + r["error"])
presses = r["presses"]
print("%d frames: median %.1f ms, p95 %.1f ms, longest %.1f ms; 3D guide drawing: %s"
      % (r["frames"], r["medianMs"], r["p95Ms"], r["maxMs"], r["guideDrawing"]))
print("%d presses of %d ms: counted %d, shown pressed %d"
      % (len(presses), r["pressMs"], sum(p["counted"] for p in presses), sum(p["shownPressed"] for p in presses)))
for p in presses:
    print("  button %d: shown pressed %s, counted %s" % (p["index"], p["shownPressed"], p["counted"]))
'
