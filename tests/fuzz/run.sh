#!/usr/bin/env bash
# Runs one fuzzer for a bounded time from its committed seeds and dictionary:
#   run.sh NAME FUZZER SECONDS [libFuzzer flag...]
# NAME_fuzz reads tests/fuzz/NAME_fuzz.dict and the seeds in tests/fuzz/NAME_seeds.
set -euo pipefail
name=$1 fuzzer=$2 seconds=$3
shift 3
dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# New inputs go to the scratch corpus (first folder); the seeds stay as committed.
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -dict="$dir/$name.dict" -artifact_prefix="$work/" "$@" \
  "$work" "$dir/${name%_fuzz}_seeds" 2>"$work/log" || {
  tail -n 60 "$work/log"
  for crash in "$work"/crash-* "$work"/leak-* "$work"/timeout-*; do
    [[ -f $crash ]] && { echo "input $crash:"; od -c "$crash" | head -20; }
  done
  exit 1
}
grep -E "^stat::number_of_executed_units|^Done" "$work/log" || true
echo "$name: 1 passed, 0 failed"
