# shellcheck shell=bash
# Sourced by the test scripts that watch a program's output file.
# wait_for FILE PATTERN: true once a line of FILE matches, within 30 seconds.
wait_for() {
  local tries=0
  until grep -q "$2" "$1" 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -le 300 ] || return 1
    sleep 0.1
  done
}
