#!/usr/bin/env bash
# ctest's emulator for the Windows test programs: runs one under Wine. Under load Wine now and
# then ends at once with a failure status before the program has started, having written
# nothing or only its own complaint that it could not start it. A test program's first line
# (gtest's) goes to standard output, so a failure with nothing else there is such a start and
# is tried again; a program that ran and failed is never run twice.
#   wine-test.sh PROGRAM [ARGUMENT...]
set -uo pipefail
output=$(mktemp)
trap 'rm -f "$output"' EXIT
not_started='^(Application could not be started|ShellExecuteEx failed|[[:space:]]*$)'
for attempt in 1 2 3; do
  wine "$@" | tee "$output"
  status=${PIPESTATUS[0]}
  if [ "$status" -eq 0 ] || grep -Evq "$not_started" "$output"; then exit "$status"; fi
  echo "wine-test.sh: Wine ended with status $status before $1 started (try $attempt)" >&2
done
exit "$status"
