#!/usr/bin/env bash
# An application's own test against tarvo-sim: starts the simulator on free loopback ports
# with a fleet, reads its ports from its first two lines, gives the fleet's user a fresh
# password by a control line, runs the test command, and ends the simulator with "quit".
#   with-simulator.sh FLEET_FILE USER COMMAND...
# The command finds the simulator in TARVO_SIM_GATEWAY and TARVO_SIM_WEB (HOST:PORT), the user
# in TARVO_SIM_USER and the password in TARVO_PASSWORD. tarvo-sim must be on PATH.
set -euo pipefail
fleet=$1 user=$2
shift 2

coproc SIM { exec tarvo-sim --fleet "$fleet" 2>&1; }
# Bash forgets SIM and SIM_PID, and closes their descriptors, once the simulator has ended:
# copies stay until the end.
sim_pid=$SIM_PID
exec {from_sim}<&"${SIM[0]}" {to_sim}>&"${SIM[1]}"
trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
read -r -t 10 -u "$from_sim" word TARVO_SIM_GATEWAY && [ "$word" = gateway ]  # gateway 127.0.0.1:PORT
read -r -t 10 -u "$from_sim" word TARVO_SIM_WEB && [ "$word" = web ]          # web 127.0.0.1:PORT

# Control lines go to its standard input; each answer names its line: "ok [LINE]" or
# "error [LINE]: REASON" (the password shows as ***).
control() {
  local answer
  echo "$1" >&"$to_sim"
  while read -r -t 10 -u "$from_sim" answer; do
    case $answer in
      "ok ["*) return 0 ;;
      "error ["*) echo "tarvo-sim: $answer" >&2; return 1 ;;
    esac
  done
  return 1
}
TARVO_PASSWORD=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
control "fleet account $user $TARVO_PASSWORD"

export TARVO_SIM_GATEWAY TARVO_SIM_WEB TARVO_SIM_USER=$user TARVO_PASSWORD
status=0
"$@" || status=$?
control quit || true
wait "$sim_pid" || true
exit "$status"
