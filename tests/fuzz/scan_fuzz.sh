#!/usr/bin/env bash
# Runs the scan fuzzer for a bounded time: scan_fuzz.sh <fuzzer> <work dir> <seed dir> <seconds>
set -euo pipefail
fuzzer=$1 work=$2 seeds=$3 seconds=$4
mkdir -p "$work/corpus" "$work/artifacts"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -dict="$(dirname "$0")/scan_fuzz.dict" -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds"
