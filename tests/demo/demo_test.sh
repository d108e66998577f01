#!/usr/bin/env bash
# The demo as a user runs it, against this build:
#   demo_test.sh session|failing-step|stopped SOURCE_DIR BUILD_DIR
# session       the whole session succeeds, tells its key steps and shows no password or key
# failing-step  a fleet without stored alarms: the demo names the step, fails with status 1
# stopped       SIGTERM while a step waits: the demo ends with 143
# Every case checks that the simulator and the CLI are gone afterwards.
set -euo pipefail
case_name=$1
source_dir=$2
build_dir=$3
demo=$source_dir/tools/demo/demo.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-demo-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
logs=$work/logs

fail() {
  echo "FAIL: $*"
  for log in "$logs"/*.log; do
    [ -f "$log" ] && { echo "--- $log"; tail -n 30 "$log"; }
  done
  exit 1
}

# True while the process runs (a zombie has ended).
running() {
  local state
  state=$(awk '/^State:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

check_programs_gone() {
  local name pid
  for name in sim cli; do
    [ -f "$logs/$name.pid" ] || fail "the demo wrote no $name.pid"
    pid=$(cat "$logs/$name.pid")
    if running "$pid"; then
      kill -KILL "$pid" 2>/dev/null || true
      fail "tarvo-$name ($pid) still runs after the demo ended"
    fi
  done
}

# A fleet whose step of stored alarms cannot show any.
write_fleet_without_stored_alarms() {
  cat >"$work/fleet.json" <<'EOF'
{"users": ["dispatch"],
 "groups": [{"gid": "north", "name": "North depot", "devices": ["BUS-101"]}],
 "devices": [{"devid": "BUS-101", "track": [{"lat": 59.5, "lng": 24.75}]}]}
EOF
}

status=0
case $case_name in
  session)
    "$demo" --build "$build_dir" --workdir "$logs" >"$work/out" 2>&1 || status=$?
    [ $status -eq 0 ] || { cat "$work/out"; fail "the demo ended with status $status"; }
    for line in \
      '== 2. Logging in through the balance server' \
      'callback 4 login accepted' \
      'id A-1001' \
      'callback 6 alarm notice' \
      'device TRK-201' \
      'callback 11 device online' \
      '"devid" : "BUS-101"' \
      'North depot (north)' \
      '"date" : "2024-05-14"' \
      'callback 1 connection broken' \
      'gateway received: cmanm reclientlogin' \
      'gateway received: alarmpub subgps' \
      'id A-1004' \
      'callback 101 callback thread ending' \
      'tarvo-cli ended with status 0' \
      'Demo finished: all 14 steps showed what they should.'; do
      grep -qF -- "$line" "$work/out" || { cat "$work/out"; fail "the demo did not show: $line"; }
    done
    # After the drop the login and the registrations came a second time.
    [ "$(grep -cF 'callback 4 login accepted' "$work/out")" -eq 2 ] || fail "no second login"
    [ "$(grep -cF 'gateway received: alarmpub subgps' "$work/out")" -eq 2 ] ||
      fail "the GPS subscription was not sent again"
    # The run's password and the web keys are runs of 24 and 32 hex digits: none may show, in
    # the output, the CLI's echo, the debug channel or the frames the simulator printed.
    if grep -HE '[0-9a-f]{24,}' "$work/out" "$logs/cli.log" "$logs/debug.log" "$logs/sim.log"; then
      fail "a password or key shows unmasked"
    fi
    ;;
  failing-step)
    write_fleet_without_stored_alarms
    TARVO_DEMO_STEP_SECONDS=3 "$demo" --build "$build_dir" --fleet "$work/fleet.json" \
      --workdir "$logs" >"$work/out" 2>&1 || status=$?
    [ $status -eq 1 ] || { cat "$work/out"; fail "the demo ended with status $status, not 1"; }
    grep -qE 'demo: FAILED at step 3 \(Receiving alarms.*\): cli\.log did not show' "$work/out" ||
      { cat "$work/out"; fail "the failure does not name the step and what was missing"; }
    grep -qF "the logs of this run are in $logs" "$work/out" || fail "the logs are not named"
    ;;
  stopped)
    write_fleet_without_stored_alarms
    TARVO_DEMO_STEP_SECONDS=120 "$demo" --build "$build_dir" --fleet "$work/fleet.json" \
      --workdir "$logs" >"$work/out" 2>&1 &
    demo_pid=$!
    for _ in $(seq 600); do  # up to a minute for the demo to reach its waiting step
      grep -qF 'startrecvalmandquery' "$logs/cli.log" 2>/dev/null && break
      sleep 0.1
    done
    grep -qF 'startrecvalmandquery' "$logs/cli.log" || fail "the demo did not reach step 3"
    kill -TERM "$demo_pid"
    wait "$demo_pid" || status=$?
    [ $status -eq 143 ] || { cat "$work/out"; fail "the demo ended with status $status, not 143"; }
    grep -qF 'demo: stopped' "$work/out" || fail "the demo did not say it was stopped"
    ;;
  *)
    echo "usage: demo_test.sh session|failing-step|stopped SOURCE_DIR BUILD_DIR" >&2
    exit 2
    ;;
esac
check_programs_gone
echo "PASS: demo $case_name"
