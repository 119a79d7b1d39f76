#!/bin/bash
# An outside project that embeds a read-only copy of this repository
# (tests/embed/CMakeLists.txt), with CTest and tests of its own:
#   embed_test.sh <source dir> <build dir of the source> <scratch folder> <CMake generator>
# Configuring looks for none of Tessaly's test tools (GoogleTest, Google Benchmark, clang,
# cpp-httplib, windres, xvfb-run); a clean before anything was built, then tessaly::core,
# tessaly and the project's own program build and run without writing into the copy, whose
# page/node_modules is a folder of its own; `ctest` knows only the project's own test;
# `cmake --install` installs only the project's own program.
set -euo pipefail
src=$1 src_build=$2 work=$3 generator=$4

# As root the copy is made read-only by a read-only mount, in a mount namespace of this
# script's own (root writes through file modes).
if ((EUID == 0)) && [[ -z ${TESSALY_EMBED_NAMESPACE:-} ]]; then
  exec env TESSALY_EMBED_NAMESPACE=1 unshare --mount --propagation private bash "$0" "$@"
fi

outer=$work/outer
build=$work/build
prefix=$work/prefix
source "$(dirname "$0")/../install/copy_checkout.sh"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs a step with its output in a log, shown when the step fails.
step() {
  local log=$work/$1.log
  shift
  "$@" >"$log" 2>&1 || { tail -n 80 "$log" >&2; fail "$* failed (log: $log)"; }
}

[[ -d $work ]] && chmod -R u+w "$work"
rm -rf "$work"
mkdir -p "$outer"
cp "$src/tests/embed/CMakeLists.txt" "$src/tests/embed/probe.cpp" "$outer/"
copy_checkout "$src" "$outer/tessaly" "$src_build" || fail "nothing copied: $src is no git checkout"

# The page build runs for real in the copy, with a copy of the checkout's npm packages (a
# link would let writes into them through), which spares a second install.
[[ -f $src/page/node_modules/.tessaly-lock ]] ||
  fail "no page/node_modules in $src (run scripts/setup)"
cp -a "$src/page/node_modules" "$outer/tessaly/page/node_modules"

if ((EUID == 0)); then
  mount --bind "$outer/tessaly" "$outer/tessaly"
  mount -o remount,bind,ro "$outer/tessaly"
else
  chmod -R a-w "$outer/tessaly"
fi
if touch "$outer/tessaly/.probe" 2>/dev/null; then fail "the copy is not read-only"; fi

step configure cmake -S "$outer" -B "$build" -G "$generator" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
grep -q '^BUILD_TESTING:BOOL=ON$' "$build/CMakeCache.txt" || fail "BUILD_TESTING is not on"
# What the tests would have looked for leaves its trace in the cache.
test_tools='^(TESSALY_CLANGXX|TESSALY_WINDRES|TESSALY_XVFB_RUN|GTest_DIR|benchmark_DIR)[:=]|HTTPLIB'
looked_up=$(grep -E "$test_tools" "$build/CMakeCache.txt" || true)
[[ -z $looked_up ]] || fail "configuring looked for test tools: $looked_up"

jobs=$(($(nproc) / 2))
((jobs >= 2)) || jobs=2
step clean cmake --build "$build" --target clean
step build cmake --build "$build" --parallel "$jobs"

probe=$("$build/embed_probe") || fail "embed_probe failed"
[[ $probe == ?*"|0123456789AB" ]] || fail "embed_probe printed: $probe"

# The program runs: without a display, the shell's report and exit code 101.
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY "$build/tessaly/tessaly" >/dev/null 2>"$work/tessaly.err" || rc=$?
[[ $rc == 101 ]] || fail "tessaly without a display ended with $rc: $(cat "$work/tessaly.err")"

listed=$(ctest --test-dir "$build" -N | grep -E '^ *Test +#|^Total Tests:') ||
  fail "ctest -N printed no total"
[[ $listed == *"Test #1: embedder_probe"* && $listed == *"Total Tests: 1" ]] ||
  fail "tests registered: $listed"
step ctest ctest --test-dir "$build" --output-on-failure

step install cmake --install "$build" --prefix "$prefix"
installed=$(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[[ $installed == bin/embed_probe ]] || fail "installed: $installed"

echo "embed test passed: $probe; $(tail -n 1 <<<"$listed"); installed $installed"
((EUID == 0)) && umount "$outer/tessaly"
chmod -R u+w "$work"
rm -rf "$work"
