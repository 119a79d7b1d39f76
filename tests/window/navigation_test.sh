#!/bin/bash
# The window keeps showing the application's origin whatever the page navigates to, in the
# real shell under xvfb-run:
#   navigation_test.sh <shell_host> <scratch folder>
# For each case the host shows the navigation test page, which tries one navigation; then
# the page that the window shows must be the expected one on the origin, answer a bridge
# call and show that answer (read through the accessibility tree).
set -u
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
  exec dbus-run-session -- bash "$0" "$@"
fi
host=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
rm -rf "$work" && mkdir -p "$work" && fresh_home
start_accessibility_bus

origin=app://localhost
# name | page the host starts with | address shown afterwards | page loads in the window
# (empty: any) | the iframe's address (empty: no iframe)
cases=(
  "about_blank|navigate.html?to=about:blank|navigate.html?to=about:blank||"
  "about_blank_fragment|navigate.html?to=about:blank%23x|navigate.html?to=about:blank%23x||"
  "about_srcdoc|navigate.html?to=about:srcdoc|navigate.html?to=about:srcdoc||"
  "form_get|navigate.html?to=form-get|navigate.html?to=form-get||"
  "form_post|navigate.html?to=form-post|navigate.html?to=form-post||"
  "same_origin|navigate.html?to=%2Fnavigate.html%3Ffrom%3Dpage|navigate.html?from=page|2|"
  "fragment|navigate.html?to=%23part|navigate.html?to=%23part#part|1|"
  "iframe|navigate.html?to=iframe|navigate.html?to=iframe|1|about:blank#y"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r name page shown loads frame <<<"$entry"
  "$host" "$page" >"$work/$name.out" 2>"$work/$name.err" </dev/null &
  pid=$!
  id=$(wait_window "Tessaly shell host") || fail "$name: no window"
  wait_line REPORT 60 "$work/$name.out" || fail "$name: no bridge call after the navigation"
  /usr/bin/python3 - "$work/$name.out" "$origin/$shown" "$loads" "$frame" <<'PY' || fail "$name"
import json, sys
out, href, loads, frame = sys.argv[1:]
reports = [json.loads(l[len("REPORT "):]) for l in open(out) if l.startswith("REPORT ")]
r = reports[0]
problems = []
if len(reports) != 1:
    problems.append(f"{len(reports)} reports: {reports}")
if r["href"] != href:
    problems.append(f"the window shows {r['href']}, expected {href}")
if loads and r["loads"] != int(loads):
    problems.append(f"{r['loads']} page loads, expected {loads}")
if r["frame"] != (frame or None):
    problems.append(f"iframe at {r['frame']}, expected {frame or None}")
if problems:
    sys.exit("\n".join(problems))
print(f"{out}: {r}")
PY
  wait_tree_text "Tessaly shell host" "answered: $origin/$shown" ||
    fail "$name: the window does not show the answer (tree: $(head -c 2000 "$work/tree.txt"))"
  [[ $name == about_blank ]] && import -window "$id" "$work/about_blank.png"
  close_and_wait "$id" "$pid"
  expect_empty_stderr "$work/$name.err"
done
echo "navigation test passed; screenshot after about:blank in $work/about_blank.png"
