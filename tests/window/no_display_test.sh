#!/bin/bash
# The program on a machine where the shell cannot open its window (no display): the
# shell's run-failure report on standard error and exit code 101.
#   no_display_test.sh <tessaly>
set -u
err=$(mktemp)
trap 'rm -f "$err"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY "$1" 2>"$err" >/dev/null
rc=$?
[[ $rc == 101 ]] || { echo "FAIL: exit code $rc, expected 101" >&2; cat "$err" >&2; exit 1; }
grep -qx "fatal error in thread 'main': error while running the shell application: .*" "$err" ||
  { echo "FAIL: report:" >&2; cat "$err" >&2; exit 1; }
[[ $(wc -l <"$err") == 1 ]] || { echo "FAIL: more than the report:" >&2; cat "$err" >&2; exit 1; }
echo "no-display test passed: $(cat "$err")"
