#!/usr/bin/env bash
# Runs the serving path fuzzer for a bounded time from the committed seeds.
#   serve_fuzz.sh FUZZER FUZZ_DIR SECONDS
set -euo pipefail
fuzzer=$1 dir=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# New inputs go to the scratch corpus (first folder); the seeds stay as committed.
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 -dict="$dir/serve_fuzz.dict" -artifact_prefix="$work/" \
  "$work" "$dir/serve_seeds" 2>"$work/log" || {
  tail -n 60 "$work/log"
  for crash in "$work"/crash-* "$work"/leak-* "$work"/timeout-*; do
    [[ -f $crash ]] && { echo "input $crash:"; od -c "$crash" | head -20; }
  done
  exit 1
}
grep -E "^stat::number_of_executed_units|^Done" "$work/log" || true
echo "serve_fuzz: 1 passed, 0 failed"
