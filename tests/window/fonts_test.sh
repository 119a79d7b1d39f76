#!/bin/bash
# The page's web-font linking (page/src/fonts.ts) in the real shell, under xvfb-run:
#   fonts_test.sh <shell_host> <page folder> <scratch folder>
# fonts.ts, compiled with the page's TypeScript, is served by a loopback stand-in for the
# font service; the host's test page fonts.html links the stylesheet with it and adds a
# block later.
# Once the stylesheet has loaded (answered once, not to be stored; every later request held
# open), the block must paint in the sheet's colour after one request alone; while the
# request hangs, it must paint in the page's own colour.
set -u
host=$1
page=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
rm -rf "$work" && mkdir -p "$work" && fresh_home
server= pid=
trap '[[ -n $pid ]] && kill $pid 2>/dev/null; [[ -n $server ]] && kill $server 2>/dev/null' EXIT

node - "$page/node_modules/typescript" "$page/src/fonts.ts" "$work/fonts.js" <<'JS' ||
const [typescript, source, output] = process.argv.slice(2);
const ts = require(typescript);
const text = require("node:fs").readFileSync(source, "utf8");
const options = { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 };
require("node:fs").writeFileSync(output, ts.transpileModule(text, { compilerOptions: options }).outputText);
JS
  fail "could not compile $page/src/fonts.ts"

# Prints the number of pixels of each colour ("r,g,b") given after screenshot $1.
pixels() {
  /usr/bin/python3 - "$@" <<'PY'
import sys
from PIL import Image
shot = list(Image.open(sys.argv[1]).convert("RGB").getdata())
print(*(shot.count(tuple(int(c) for c in colour.split(","))) for colour in sys.argv[2:]))
PY
}

early=200,0,0
block=$((240 * 240 * 9 / 10))
# scene | colour of the late block | stylesheet requests
scenes=(
  "answer-once|0,160,0|1"
  "hold|0,0,200|1"
)
for entry in "${scenes[@]}"; do
  IFS='|' read -r scene colour requests <<<"$entry"
  log=$work/$scene.server
  /usr/bin/python3 "$here/fonts_server.py" "$scene" "$work/fonts.js" "$work/$scene.port" 120 \
    >"$log" 2>&1 &
  server=$!
  for _ in $(seq 50); do
    [[ -s $work/$scene.port ]] && break
    sleep 0.1
  done
  [[ -s $work/$scene.port ]] || fail "$scene: the stylesheet server did not start: $(cat "$log")"
  "$host" "fonts.html?scene=$scene&port=$(cat "$work/$scene.port")" \
    >"$work/$scene.out" 2>"$work/$scene.err" </dev/null &
  pid=$!
  id=$(wait_window "Tessaly shell host") || fail "$scene: no window"
  wait_line "REPORT added" 60 "$log" ||
    fail "$scene: the page did not add its block: $(cat "$log")"

  late=0 red=0
  for _ in $(seq 40); do
    import -window "$id" "$work/$scene.png" 2>/dev/null &&
      read -r red late < <(pixels "$work/$scene.png" $early "$colour")
    ((late >= block && red >= block)) && break
    sleep 0.5
  done
  ((red >= block)) || fail "$scene: the first block is not painted (see $work/$scene.png)"
  ((late >= block)) ||
    fail "$scene: the late block is not painted in rgb($colour) (see $work/$scene.png)"
  sheets=$(grep -c '^SHEET ' "$log")
  [[ $sheets == "$requests" ]] ||
    fail "$scene: $sheets stylesheet requests, expected $requests: $(cat "$log")"

  close_and_wait "$id" "$pid"
  kill "$server"
  wait "$server" 2>/dev/null
  server= pid=
  expect_empty_stderr "$work/$scene.err"
  echo "$scene: late block painted in rgb($colour) after $sheets stylesheet request(s)"
done
echo "fonts test passed; screenshots in $work"
