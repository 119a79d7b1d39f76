#!/bin/bash
# Start-up figures of the real program under Xvfb (a measurement, not a test):
#   xvfb-run -a -s "-screen 0 1600x1200x24" bash measure.sh <startup_probe> [runs]
# Per run: milliseconds from process start to the first page call reaching the dispatcher,
# then, after 10 s idle, resident memory (RSS and PSS, KiB) of the program with all its
# descendants (the web view's processes). Prints every run and the medians.
set -u
probe=$1
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/common.sh"

descendants() {
  local pid=$1 child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do descendants "$child"; done
}

memory() {
  local rss=0 pss=0 pid value
  for pid in $(descendants "$1"); do
    value=$(awk '/^VmRSS:/ { print $2 }' /proc/"$pid"/status 2>/dev/null) && rss=$((rss + ${value:-0}))
    value=$(awk '/^Pss:/ { print $2 }' /proc/"$pid"/smaps_rollup 2>/dev/null) && pss=$((pss + ${value:-0}))
  done
  echo "$rss $pss"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/first" >"$work/rss" >"$work/pss"
for run in $(seq "$runs"); do
  rm -rf "$work/home" && fresh_home
  start=$(date +%s%N)
  "$probe" >"$work/out" 2>"$work/err" &
  pid=$!
  wait_line FIRST_CALL 60 "$work/out" || fail "run $run: no page call"
  read -r _ at command <"$work/out"
  first=$(((at - start) / 1000000))
  sleep 10
  read -r rss pss < <(memory "$pid")
  id=$(wait_window Tessaly) || fail "run $run: no window"
  close_and_wait "$id" "$pid"
  echo "run $run: first call ($command) after $first ms; after 10 s idle RSS $rss KiB, PSS $pss KiB"
  echo "$first" >>"$work/first"
  echo "$rss" >>"$work/rss"
  echo "$pss" >>"$work/pss"
done
echo "median of $runs: first call $(median <"$work/first") ms, RSS $(median <"$work/rss") KiB, PSS $(median <"$work/pss") KiB"
