#!/usr/bin/env bash
# The Windows program dll_session under Wine against tarvo-sim running natively on loopback:
# it logs in, and once it has subscribed the simulator pushes it the alarm it waits for. The
# program's lines end in CR LF.
#   dll_session_test.sh TARVO_SIM RUNNER PROGRAM EXPORTS_FILE
set -euo pipefail
sim=$1 runner=$2 program=$3 exports=$4
# shellcheck source=SCRIPTDIR/../common/wait_for.sh
. "$(dirname "$0")/../common/wait_for.sh"

work=$(mktemp -d)
sim_pid='' program_pid=''
trap 'for pid in $program_pid $sim_pid; do kill "$pid" 2>/dev/null; done; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  for file in "$work"/*.out; do echo "--- $file"; cat "$file"; done
  exit 1
}

mkfifo "$work/sim.in"
"$sim" <"$work/sim.in" >"$work/sim.out" 2>&1 &
sim_pid=$!
exec {sim_in}>"$work/sim.in"
wait_for "$work/sim.out" '^gateway 127.0.0.1:[0-9]*$' || fail "tarvo-sim did not start"
port=$(sed -n 's/^gateway 127.0.0.1:\([0-9]*\)$/\1/p' "$work/sim.out")
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
echo "user dispatch $password" >&"$sim_in"

"$runner" "$program" "$port" dispatch "$password" "$exports" >"$work/program.out" 2>&1 &
program_pid=$!
wait_for "$work/program.out" '^receiving alarms' || fail "the program did not subscribe"
# The subscription may still be on its way to the simulator: the alarm is pushed again each
# half second until the program has it.
for _ in $(seq 60); do
  kill -0 "$program_pid" 2>/dev/null || break
  echo 'alarm {"alarmid":"dll-1","devid":"bus-7","y":1,"alarmtype":3,"time":"2024-01-05 09:07:03"}' \
    >&"$sim_in"
  sleep 0.5
done
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
grep -q '^FAILED' "$work/program.out" && fail "a step failed"
cat "$work/program.out"
echo quit >&"$sim_in"
wait "$sim_pid" || true
sim_pid=
