#!/bin/bash
# An outside project that embeds a copy of this repository (tests/embed/CMakeLists.txt):
#   embed_test.sh <source dir> <build dir of the source> <scratch folder> <CMake generator>
# With Tessaly's BUILD_TESTING off, configuring looks for none of the test tools (GoogleTest,
# Google Benchmark, clang, cpp-httplib, windres, xvfb-run) and registers no test; tessaly_core,
# tessaly and the project's own program linked against tessaly_core build and run.
set -euo pipefail
src=$1 src_build=$2 work=$3 generator=$4
outer=$work/outer
build=$work/build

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

rm -rf "$work"
mkdir -p "$outer/tessaly"
cp "$src/tests/embed/CMakeLists.txt" "$src/tests/embed/probe.cpp" "$outer/"

# The copy holds the files of the checkout, tracked or new but not ignored: no build tree,
# page output or npm packages come along, and no files of the running build either.
rel_build=$(realpath -m --relative-to="$src" "$src_build")
(
  cd "$src"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do
      [[ -e $f && $f != "$rel_build"/* ]] && printf '%s\0' "$f"
    done |
    tar --null -T - -cf -
) | tar -C "$outer/tessaly" -xf -
[[ -f $outer/tessaly/CMakeLists.txt ]] || fail "nothing copied: $src is no git checkout"

# The page build runs for real in the copy, with the checkout's npm packages: a link to
# them spares a second install, and the build only reads them.
[[ -d $src/page/node_modules ]] || fail "no page/node_modules in $src (run scripts/setup)"
ln -s "$src/page/node_modules" "$outer/tessaly/page/node_modules"

step configure cmake -S "$outer" -B "$build" -G "$generator" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
# What the tests would have looked for leaves its trace in the cache.
test_tools='^(TESSALY_CLANGXX|TESSALY_WINDRES|TESSALY_XVFB_RUN|GTest_DIR|benchmark_DIR)[:=]|HTTPLIB'
looked_up=$(grep -E "$test_tools" "$build/CMakeCache.txt" || true)
[[ -z $looked_up ]] || fail "configuring looked for test tools: $looked_up"

jobs=$(($(nproc) / 2))
((jobs >= 2)) || jobs=2
step build cmake --build "$build" --parallel "$jobs" --target tessaly_core tessaly embed_probe

probe=$("$build/embed_probe") || fail "embed_probe failed"
[[ $probe == ?*"|0123456789AB" ]] || fail "embed_probe printed: $probe"

# The program runs: without a display, the shell's report and exit code 101.
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY "$build/tessaly/tessaly" >/dev/null 2>"$work/tessaly.err" || rc=$?
[[ $rc == 101 ]] || fail "tessaly without a display ended with $rc: $(cat "$work/tessaly.err")"

tests=$(ctest --test-dir "$build" -N | grep -E '^Total Tests:') || fail "ctest -N printed no total"
[[ $tests == "Total Tests: 0" ]] || fail "tests registered: $(ctest --test-dir "$build" -N)"

echo "embed test passed: $probe; $tests"
rm -rf "$work"
