# Helpers for the real-window tests; sourced by the test scripts, which run inside
# xvfb-run. REQUIRES: $work set to the test's own scratch folder.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A fresh profile, so web view data of other runs cannot leak in.
fresh_home() {
  export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache \
    XDG_CONFIG_HOME=$work/home/config
  mkdir -p "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
}

# Prints the id of the visible window titled exactly $1, waiting up to 30 s.
wait_window() {
  local id
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    if [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  return 1
}

# Waits up to $2 seconds for a line starting with $1 in file $3.
wait_line() {
  for _ in $(seq $(($2 * 5))); do
    grep -q "^$1" "$3" 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}

# Closes window $1 as a window manager would and waits for process $2; fails unless it
# ends with exit code 0.
close_and_wait() {
  /usr/bin/python3 "$here/close_window.py" "$1" || fail "could not ask the window to close"
  local rc
  wait "$2"
  rc=$?
  [[ $rc == 0 ]] || fail "exit code $rc after closing the window"
}

# Fails when file $1 is not empty.
expect_empty_stderr() {
  if [[ -s $1 ]]; then
    cat "$1" >&2
    fail "standard error is not empty"
  fi
}

# Starts the accessibility bus for this test's session; it ends with the test.
# REQUIRES: a session bus of the test's own (dbus-run-session).
start_accessibility_bus() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  accessibility_bus=$!
  trap 'kill $accessibility_bus 2>/dev/null' EXIT
  sleep 1
}

# Waits up to 40 s for window $1's accessibility tree to hold text $2; the last reading is
# left in $work/tree.txt.
wait_tree_text() {
  for _ in $(seq 40); do
    /usr/bin/python3 "$here/read_tree.py" "$1" >"$work/tree.txt" 2>/dev/null &&
      grep -qF "$2" "$work/tree.txt" && return 0
    sleep 1
  done
  return 1
}
