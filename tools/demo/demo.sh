#!/usr/bin/env bash
# One whole TarvoLib session, told step by step: tarvo-sim plays the platform with a small fleet,
# tarvo-cli plays a dispatcher's application, and this script types the application's commands
# and the platform's events, checking that each step shows what it should.
#
#   tools/demo/demo.sh [--build DIR] [--fleet FILE] [--workdir DIR] [--dash]
#
# --dash         instead of the story: the fleet plays on, and tarvo-dash shows it live on a
#                page at the address printed (until Ctrl-C)
# --build DIR    where tarvo-sim and tarvo-cli were built (default: build/)
# --fleet FILE   the simulator's fleet (default: tools/sim/fleet/demo-fleet.json)
# --workdir DIR  keep the run's logs and the programs' pid files in DIR (default: a temporary
#                folder, kept only on failure)
# TARVO_DEMO_STEP_SECONDS   how long a step may take to show what it should (default 20)
#
# Exit status: 0 when every step showed what it should, 1 when one did not, 2 for bad
# arguments, 130 or 143 when interrupted. The simulator and the CLI are stopped in every case.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
fleet=$root/tools/sim/fleet/demo-fleet.json
work=
keep_work=0
dash=0
step_seconds=${TARVO_DEMO_STEP_SECONDS:-20}

usage() {
  echo "usage: tools/demo/demo.sh [--build DIR] [--fleet FILE] [--workdir DIR] [--dash]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --build) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    --fleet) [ $# -ge 2 ] || usage; fleet=$2; shift 2 ;;
    --workdir) [ $# -ge 2 ] || usage; work=$2; keep_work=1; shift 2 ;;
    --dash) dash=1; shift ;;
    *) usage ;;
  esac
done
sim=$build/tools/sim/tarvo-sim
cli=$build/tools/cli/tarvo-cli
dash_program=$build/tools/dash/tarvo-dash
for program in "$sim" "$cli" $([ $dash -eq 0 ] || echo "$dash_program"); do
  [ -x "$program" ] || { echo "demo: $program is missing; build first (./run)" >&2; exit 2; }
done
[ -r "$fleet" ] || { echo "demo: the fleet $fleet cannot be read" >&2; exit 2; }

if [ -t 1 ]; then bold=$'\033[1m' dim=$'\033[2m' plain=$'\033[0m'; else bold= dim= plain=; fi

# ---- the two programs --------------------------------------------------------------------------

sim_pid= cli_pid= dash_pid= sim_fd= cli_fd=
step_number=0 step_title="starting"

stop_process() {  # PID: asks it to end, and makes it after 5 seconds
  local pid=$1 waited=0
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  while kill -0 "$pid" 2>/dev/null && [ $waited -lt 50 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -KILL "$pid" 2>/dev/null || true
}

finish() {
  local status=$?
  trap - EXIT INT TERM
  [ -n "$cli_fd" ] && exec {cli_fd}>&-
  [ -n "$sim_fd" ] && exec {sim_fd}>&-
  stop_process "$cli_pid"
  stop_process "$dash_pid"
  stop_process "$sim_pid"
  if [ $status -eq 0 ] && [ $keep_work -eq 0 ]; then
    rm -rf "$work"
  elif [ -n "$work" ]; then
    echo "demo: the logs of this run are in $work (cli.log, debug.log, sim.log)" >&2
  fi
  exit $status
}
trap finish EXIT
trap 'echo; echo "demo: interrupted" >&2; exit 130' INT
trap 'echo "demo: stopped" >&2; exit 143' TERM
trap '' PIPE  # a program that ended shows as a failed write, reported below

if [ -z "$work" ]; then work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-demo.XXXXXX"); fi
mkdir -p "$work"
: >"$work/sim.log" >"$work/cli.log" >"$work/debug.log" >"$work/dash.log"

fail() {
  echo >&2
  echo "demo: FAILED at step $step_number ($step_title): $*" >&2
  exit 1
}

# ---- what the logs got since the step began ----------------------------------------------------
# cli.log: tarvo-cli's output (commands, results, callbacks); debug.log: the library's debug
# channel (tarvo-cli --debug); sim.log: the simulator's output (answers, frames it received).

declare -A seen=([cli]=0 [debug]=0 [sim]=0 [dash]=0)  # bytes already shown of each log
declare -A wanted=([debug]= [sim]= [dash]=)  # patterns this step expects there, one a line

new_lines() {  # LOG: sets REPLY to the whole lines that LOG got after what was shown
  local text
  text=$(tail -c +$((seen[$1] + 1)) "$work/$1.log"; printf x)
  text=${text%x}
  case $text in
    *$'\n'*) REPLY=${text%$'\n'*}$'\n' ;;
    *) REPLY= ;;
  esac
}

expect() {  # LOG PATTERN...: waits until each pattern (extended regex) matches a new line of LOG
  local log=$1 pattern missing ended
  shift
  local deadline=$((SECONDS + step_seconds))
  for pattern in "$@"; do [ "$log" = cli ] || wanted[$log]+="$pattern"$'\n'; done
  while :; do
    # Looked at before the log is read, so that a program that ended has written all it will.
    ended=
    [ -z "$cli_pid" ] || kill -0 "$cli_pid" 2>/dev/null || ended=tarvo-cli
    [ -z "$sim_pid" ] || kill -0 "$sim_pid" 2>/dev/null || ended=tarvo-sim
    new_lines "$log"
    missing=
    for pattern in "$@"; do
      grep -Eq -- "$pattern" <<<"$REPLY" || { missing=$pattern; break; }
    done
    [ -z "$missing" ] && return 0
    [ -z "$ended" ] || fail "$ended ended before $log.log showed /$missing/"
    if [ $SECONDS -ge $deadline ]; then
      echo "demo: the last lines of $log.log:" >&2
      tail -n 15 "$work/$log.log" | sed 's/^/    /' >&2
      fail "$log.log did not show /$missing/ within $step_seconds s"
    fi
    sleep 0.1
  done
}

# A frame the simulator received, as "gateway received: MODULE OPERATION".
sim_line() {
  sed -E -e '/^frame /{s/.*"module":"([^"]*)".*"operation":"([^"]*)".*/gateway received: \1 \2/;b}' \
    -e 's/^/tarvo-sim: /'
}

show() {  # prints what the step brought: all of the CLI's output, the expected other lines
  local log
  new_lines cli
  seen[cli]=$((seen[cli] + ${#REPLY}))
  printf '%s' "$REPLY" | sed 's/^/    /'
  for log in debug sim; do
    new_lines "$log"
    seen[$log]=$((seen[$log] + ${#REPLY}))
    [ -n "${wanted[$log]}" ] || continue
    printf '%s' "$REPLY" | grep -E -f <(printf '%s' "${wanted[$log]}") |
      if [ "$log" = sim ]; then sim_line; else sed 's/^/library debug: /'; fi |
      sed "s/^/    $dim/; s/\$/$plain/"
    wanted[$log]=
  done
}

step() {  # TITLE LINE...: a heading and a few lines that say what happens
  step_number=$((step_number + 1))
  step_title=$1
  shift
  echo
  echo "${bold}== $step_number. $step_title${plain}"
  local line
  for line in "$@"; do echo "   $line"; done
  echo
}

app() {  # JSON: the application runs this command
  kill -0 "$cli_pid" 2>/dev/null || fail "tarvo-cli ended early (see $work/cli.log)"
  printf '%s\n' "$1" >&"$cli_fd" || fail "tarvo-cli no longer reads its commands"
}

platform() {  # LINE [SHOWN]: the simulator runs this control line (shown as SHOWN when given)
  echo "    ${dim}platform> ${2:-$1}${plain}"
  printf '%s\n' "$1" >&"$sim_fd" || fail "tarvo-sim no longer reads its control lines"
}

# ---- the fleet live on tarvo-dash's page (--dash) ------------------------------------------------

if [ $dash -eq 1 ]; then
  exec {sim_fd}> >(exec "$sim" --fleet "$fleet" >"$work/sim.log" 2>&1)
  sim_pid=$!
  expect sim '^web 127\.0\.0\.1:[0-9]+$'
  web_port=$(sed -n 's/^web 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim.log")
  password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  printf 'fleet account dispatch %s\n' "$password" >&"$sim_fd"
  TARVO_PASSWORD=$password "$dash_program" --server "127.0.0.1:$web_port" --balance \
    --user dispatch {sim_fd}>&- >"$work/dash.log" 2>&1 &
  dash_pid=$!
  expect dash 'the page is at http://127\.0\.0\.1:[0-9]+/'
  echo "${bold}tarvo-dash: the fleet live at $(grep -o 'http://127[^ ]*' "$work/dash.log")${plain}"
  echo "The vehicles move every 3 seconds; an alarm or an online change comes every 15. Ctrl-C ends."
  beat=0
  while kill -0 "$dash_pid" 2>/dev/null && kill -0 "$sim_pid" 2>/dev/null; do
    sleep 3
    beat=$((beat + 1))
    printf 'fleet gps\n' >&"$sim_fd"
    if [ $((beat % 10)) -eq 5 ]; then printf 'fleet alarm\n' >&"$sim_fd"; fi
    if [ $((beat % 10)) -eq 0 ]; then printf 'fleet online\n' >&"$sim_fd"; fi
  done
  fail "$(kill -0 "$dash_pid" 2>/dev/null && echo tarvo-sim || echo tarvo-dash) ended (see $work)"
fi

# ---- the story --------------------------------------------------------------------------------

state_home=${XDG_STATE_HOME:-}
case $state_home in /*) ;; *) state_home=$HOME/.local/state ;; esac
log_folder=$state_home/tarvo-cli
error_log=$log_folder/TarvoLog_ERROR.txt
error_log_start=$(stat -c %s "$error_log" 2>/dev/null || echo 0)

cat <<EOF
${bold}TarvoLib demo: one dispatcher's session against the platform simulator${plain}

TarvoLib is the library that the client applications of a monitoring platform (control rooms,
dispatch desks) load to talk to the platform. The platform's devices (buses, trucks) report
alarms and GPS positions. Through the library an application logs in to the platform's gateway
over one TCP session that the library keeps alive, receives alarms, GPS positions and
device-online changes as they happen, deals with alarms and asks questions.

Here tarvo-sim plays the platform and tarvo-cli plays the application. Under each step:
  > {...}                  a JSON command the application passes to TARVO_JsonCommand
  result, handle, output   what the call returned
  hh:mm:ss callback N ...  a callback the library made on its own thread
  platform> ...            what the demo tells the simulator to do
EOF

step "Starting the platform and the application" \
  "tarvo-sim listens on free loopback ports: the gateway, and the balance server with the web" \
  "services. Its fleet: one dispatcher, two groups of vehicles, and two alarms that came in" \
  "while nobody was logged in."
exec {sim_fd}> >(exec "$sim" --fleet "$fleet" >"$work/sim.log" 2>&1)
sim_pid=$!
exec {cli_fd}> >(exec {sim_fd}>&-; exec "$cli" --debug >"$work/cli.log" 2>"$work/debug.log")
cli_pid=$!
echo "$sim_pid" >"$work/sim.pid"
echo "$cli_pid" >"$work/cli.pid"
expect sim '^web 127\.0\.0\.1:[0-9]+$'
web_port=$(sed -n 's/^web 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim.log")
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
platform fleet
platform "fleet account dispatch $password" "fleet account dispatch ***  (a fresh password for this run)"
expect sim '^gateway 127\.0\.0\.1:' '^fleet users:' '^fleet group ' '^fleet: ' \
  '^ok \[fleet account dispatch \*\*\*\]$'
expect cli '^> \{"key":"init"\}' '^result 0 RC_OK'
show

step "Logging in through the balance server" \
  "The application knows only the balance server (\"conntype\": 1). The library asks it where" \
  "the gateway is, gets a web query key for the user, connects and logs in; the callbacks say" \
  "so. The password never shows: the library masks it in every line it writes."
app '{"key":"loginserver","param":{"svrip":"127.0.0.1","svrport":'"$web_port"',"conntype":1,"username":"dispatch","password":"'"$password"'","block":1,"timeout":20}}'
expect cli 'callback 100 callback thread started' 'callback 2 connected' \
  'callback 4 login accepted' '^result 0 RC_OK'
expect debug 'Init query web key success' 'Connection OK!' 'login OK! ClientID='
expect sim 'clientlogin'
show

step "Receiving alarms, and the ones stored while nobody was logged in" \
  "\"startrecvalmandquery\" registers for alarms and asks for those stored at the platform:" \
  "they arrive as alarm records (callback 5), marked \"hisalm\"."
app '{"key":"startrecvalmandquery","param":{"block":1}}'
expect cli '^result 0 RC_OK' 'callback 5 alarm records' '2 records' 'id A-1001' 'id A-1002' \
  'hisalm: true'
expect sim 'regalarm' 'queryalarm'
show

step "Subscribing to the alarms of the North depot group" \
  "Alarm subscriptions name groups and devices; the platform keeps them per user."
app '{"key":"addalmsub","param":{"gidl":["north"],"block":1}}'
app '{"key":"queryalmsub","param":{"block":1}}'
expect cli '"key":"queryalmsub"' '"north"'
expect sim 'addalarmsub' 'qalarmsub'
show

step "An alarm arrives" \
  "A driver presses the panic button in bus 101; the platform pushes the alarm at once."
platform "fleet alarm"
expect sim '^ok \[fleet alarm\]: alarm A-1003'
expect cli 'callback 5 alarm records' 'id A-1003' 'panic button'
show

step "Dealing with the alarm" \
  "The dispatcher calls the driver (a false alarm) and marks the alarm as dealt with; the" \
  "platform tells every dispatcher with an alarm notice (callback 6)."
app '{"key":"dealalarm","param":{"alarmidl":["A-1003"],"dealtype":1,"alarmdes":"driver called, false alarm","block":1}}'
expect cli '^result 0 RC_OK' 'callback 6 alarm notice' 'driver called'
expect sim 'dealalarm'
show

step "Following GPS positions" \
  "\"dyngpssub\" subscribes to the positions of both groups; when the vehicles move, their" \
  "positions arrive as records of class 0 (callback 7)."
app '{"key":"dyngpssub","param":{"gidl":["north","harbour"],"block":1}}'
expect cli '"key":"dyngpssub"' '^result 0 RC_OK'
expect sim 'subgps'
show
platform "fleet gps"
expect sim '^ok \[fleet gps\]: 3 devices moved'
expect cli 'device BUS-101' 'device BUS-102' 'device TRK-201'
show

step "Following devices going online and offline" \
  "\"recvdevonline\" registers for device-online changes: the platform answers with every" \
  "device's status, then tells each change (callback 11). Truck 202 comes online."
app '{"key":"recvdevonline"}'
expect cli '"key":"recvdevonline"' 'callback 11 device online'
expect sim 'regols'
show
platform "fleet online"
expect sim '^ok \[fleet online\]: TRK-202 is online now'
expect cli '"terid" : \[ "TRK-202" \]'
show

step "Asking for the last known position" \
  "A one-shot query: \"getlastgps\" waits for the answer (\"block\": 1) and returns it in the" \
  "output buffer."
app '{"key":"getlastgps","param":{"didl":["BUS-101","TRK-201"],"block":1}}'
expect cli '"key":"getlastgps"' '^result 0 RC_OK' '"devid" : "BUS-101"' '"devid" : "TRK-201"'
expect sim 'qlgps'
show

step "The organisation tree" \
  "\"getdevsitetree\" asks the platform's web services for its groups (sites) and devices: the" \
  "library logs in at the data service that the balance server named, with the user's own" \
  "credentials, and fetches both lists with the key it got. tarvo-cli shows them as a tree."
app '{"key":"getdevsitetree","param":{"block":1}}'
expect cli '"key":"getdevsitetree"' '^result 0 RC_OK' '^  2 groups, 4 devices$' \
  '^  North depot \(north\)$' '^    BUS-101  city bus 101$' '^  Harbour \(harbour\)$' \
  '^    TRK-202  container truck 202$'
expect debug '/center/group\?key=\*\*\*' '/center/device\?key=\*\*\*'
show

step "A terminal's recording calendar from the web services" \
  "The platform's web services answer what the gateway does not carry. \"query_recmonth\" asks" \
  "the \"search\" service of the balance server's table, with the session's web key, on which" \
  "days of May 2024 bus 101 recorded video (filetype 2: alarm recordings)."
app '{"key":"query_recmonth","param":{"terid":"BUS-101","starttime":"2024-05-01 00:00:00","endtime":"2024-05-31 23:59:59","block":1}}'
expect cli '"key":"query_recmonth"' '^result 0 RC_OK' '"date" : "2024-05-03"' '"filetype" : 2'
expect debug 'Get Request http://127\.0\.0\.1:[0-9]+/video/dates/BUS-101\?.*&key=\*\*\* result:'
show

step "The gateway restarts: the connection drops" \
  "The gateway closes every connection and forgets its sessions. The library notices" \
  "(callback 1), asks the balance server again, reconnects (callback 2) and tries a relogin;" \
  "told to log in anew (600), it logs in (callback 4) and sends every registration again:" \
  "alarms with the stored ones, device-online, GPS. Nothing is asked of the application."
platform "relogin 600"
platform "close"
expect cli 'callback 1 connection broken' 'callback 2 connected' 'callback 4 login accepted' \
  'callback 5 alarm records' 'callback 11 device online'
expect debug 'Connection breaken!' 'Relogin failed!600' 'login OK! ClientID=' \
  'ReConn send recv alarm message!'
expect sim 'reclientlogin' '"operation":"clientlogin"' 'regalarm' 'queryalarm' 'regols' 'subgps'
show

step "After the reconnection the streams flow again" \
  "A new alarm, the vehicles move on, and bus 102 goes offline: all of it arrives as before."
platform "fleet alarm"
platform "fleet gps"
platform "fleet online"
expect sim '^ok \[fleet alarm\]: alarm A-1004' '^ok \[fleet gps\]: 3 devices moved' \
  '^ok \[fleet online\]: BUS-102 is offline now'
expect cli 'id A-1004' 'overspeed, 88' 'device BUS-101' '"terid" : \[ "BUS-102" \]'
show

step "Logging out" \
  "\"logoutserver\" ends the session (the callback thread says goodbye, callback 101); at the" \
  "end of its input tarvo-cli runs \"uninit\" and exits."
app '{"key":"logoutserver"}'
expect cli '"key":"logoutserver"' 'callback 101 callback thread ending' '^result 0 RC_OK'
show
exec {cli_fd}>&-
cli_fd=
expect cli '"key":"uninit"' '^result 0 RC_OK'
cli_status=0
wait "$cli_pid" || cli_status=$?
cli_pid=
[ $cli_status -eq 0 ] || fail "tarvo-cli ended with status $cli_status"
show
echo "    tarvo-cli ended with status 0"
platform quit
wait "$sim_pid" || fail "tarvo-sim ended with a failure"
sim_pid=

echo
echo "${bold}== What an operator finds in the log files${plain}"
echo "   Connection and login events of the session went to $error_log:"
echo
tail -c +$((error_log_start + 1)) "$error_log" 2>/dev/null | grep -E 'Connection|login|Relogin' |
  sed 's/^/    /' || true

echo
echo "${bold}Demo finished: all $step_number steps showed what they should.${plain}"
cat <<EOF
Try it yourself:
  $sim --fleet $fleet
  $cli --server 127.0.0.1:WEBPORT --balance --user dispatch alarms gps online
  $cli --server 127.0.0.1:WEBPORT --balance --user dispatch devtree
(give the user a password first: type "fleet account dispatch PASSWORD" into tarvo-sim)
See the fleet live on a control-room page: ./run demo --dash
EOF
