#!/bin/bash
# The script bridge through the real shell, under xvfb-run:
#   bridge_test.sh <shell_host> <scratch folder>
# The host's test page runs its calls and reports them; two runs share one profile, so the
# second also shows that local storage survived.
set -u
host=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
rm -rf "$work" && mkdir -p "$work" && fresh_home

for run in 1 2; do
  "$host" >"$work/stdout.$run" 2>"$work/stderr.$run" &
  pid=$!
  id=$(wait_window "Tessaly shell host") || fail "run $run: no window"
  wait_line REPORT 60 "$work/stdout.$run" || fail "run $run: the test page did not report"
  close_and_wait "$id" "$pid"
  expect_empty_stderr "$work/stderr.$run"
  /usr/bin/python3 "$here/check_bridge.py" "$work/stdout.$run" "$run" || fail "run $run"
done
echo "bridge test passed"
