#!/bin/bash
# The running program's scan against a fixture USB tree, read from what the window shows
# through the accessibility tree (AT-SPI), under xvfb-run:
#   usb_scan_test.sh <tessaly> <shell_host> <scratch folder>
# The tree is mounted over /sys/bus/usb/devices in a private mount namespace, so nothing
# outside the program sees it. Needs root; exits 77 (skipped) without unshare.
set -u
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
  exec dbus-run-session -- bash "$0" "$@"
fi
program=$1
host=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
fixture=$(cd "$here/../fixtures/window/usb" && pwd)
serial=TESSALYFIXTURE01

unshare --mount true 2>/dev/null || { echo "private mount namespaces unavailable"; exit 77; }
rm -rf "$work" && mkdir -p "$work" && fresh_home

start_accessibility_bus

# unshare execs the command itself, so $! is the program's own process.
in_fixture() {
  unshare --mount sh -c 'mount -t tmpfs none /sys/bus && mkdir -p /sys/bus/usb/devices &&
    mount --bind "$0" /sys/bus/usb/devices && exec "$@"' "$fixture" "$@"
}

# The test page of the shell host shows the scan's serials as plain text.
in_fixture "$host" >"$work/host.out" 2>"$work/host.err" &
pid=$!
id=$(wait_window "Tessaly shell host") || fail "host: no window"
wait_line REPORT 60 "$work/host.out" || fail "host: the test page did not report"
grep -q "\"serial\":\"$serial\"" "$work/host.out" || fail "host: scan without $serial: $(cat "$work/host.out")"
wait_tree_text "Tessaly shell host" "scan: $serial" ||
  fail "host: the page does not show the scan (tree: $(head -c 2000 "$work/tree.txt"))"
close_and_wait "$id" "$pid"

# The program's own page shows the controller that its rescans find.
in_fixture "$program" >"$work/program.out" 2>"$work/program.err" &
pid=$!
id=$(wait_window Tessaly) || fail "program: no window"
wait_tree_text Tessaly "$serial" ||
  fail "program: the page does not show $serial (tree: $(head -c 2000 "$work/tree.txt"))"
close_and_wait "$id" "$pid"
echo "usb scan test passed"
