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
