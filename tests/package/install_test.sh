#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, checks what the package holds, builds the
# examples against it twice (CMake package, pkg-config) and runs each build: the C example
# without a gateway, the C++ one against tarvo-sim.
#   install_test.sh BUILD_DIR EXAMPLES_DIR [address|thread]
set -euo pipefail
# shellcheck source=SCRIPTDIR/../common/wait_for.sh
. "$(dirname "$0")/../common/wait_for.sh"
build=$1
examples=$2
case "${3:-}" in
  address) sanitize="-fsanitize=address,undefined" ;;
  thread) sanitize="-fsanitize=thread" ;;
  *) sanitize="" ;;
esac

work=$(mktemp -d)
sim_pid= example_pid=
trap 'for pid in $example_pid $sim_pid; do kill "$pid" 2>/dev/null; done; rm -rf "$work"' EXIT
prefix=$work/prefix
export XDG_STATE_HOME=$work/state  # the library's log files stay in the scratch folder

fail() {
  echo "FAIL: $*"
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

lib=$(find "$prefix" -name libtarvo.so -print -quit)
[ -n "$lib" ] || fail "libtarvo.so is not installed"
libdir=$(dirname "$lib")
soname=$(objdump -p "$lib" | awk '/SONAME/ {print $2}')
[ -n "$soname" ] || fail "libtarvo.so has no SONAME"
[ -L "$libdir/libtarvo.so" ] && [ -L "$libdir/$soname" ] || fail "the SONAME links are missing"
[ -f "$(readlink -f "$libdir/libtarvo.so")" ] || fail "libtarvo.so links to nothing"
for header in TarvoLib.h TarvoInterfaces.h; do
  [ -f "$prefix/include/tarvo/$header" ] || fail "the header $header is not installed"
done
[ -f "$libdir/cmake/Tarvo/TarvoConfig.cmake" ] || fail "the CMake package is not installed"
[ -f "$libdir/pkgconfig/tarvo.pc" ] || fail "tarvo.pc is not installed"
"$prefix/bin/tarvo-cli" --help >/dev/null || fail "the installed tarvo-cli does not run"
fleet=$prefix/share/tarvo/demo-fleet.json
[ -f "$fleet" ] || fail "the demo fleet is not installed"
for page in tarvo-cli tarvo-sim; do
  # compressed, as the packages want them (man reads them so)
  [ -f "$prefix/share/man/man1/$page.1.gz" ] || fail "the manual page of $page is not installed"
done
[ -f "$prefix/share/bash-completion/completions/tarvo-cli" ] ||
  fail "tarvo-cli's bash completion is not installed"
[ -f "$prefix/share/zsh/site-functions/_tarvo-cli" ] ||
  fail "tarvo-cli's zsh completion is not installed"

# An application's test script runs the installed simulator as the README shows: the installed
# tarvo-cli logs in with the fresh password and asks for a vehicle's last position.
# shellcheck disable=SC2016  # expanded by the inner shell, from what the script exports
output=$(PATH=$prefix/bin:$PATH "$examples/with-simulator.sh" "$fleet" dispatch sh -c \
  'tarvo-cli --server "$TARVO_SIM_GATEWAY" --user "$TARVO_SIM_USER" lastgps --device BUS-101') ||
  fail "the test script against the installed tarvo-sim failed: $output"
grep -q '"devid" : "BUS-101"' <<<"$output" || fail "no position of BUS-101 came back: $output"

flags="-Wall -Wextra -Werror $sanitize"
cmake -S "$examples" -B "$work/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" \
  >/dev/null
cmake --build "$work/with-cmake" >/dev/null

export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046,SC2086  # pkg-config prints several words on purpose
cc $flags $(pkg-config --cflags tarvo) "$examples/tarvo_example.c" -o "$work/with-pkg-config" \
  $(pkg-config --libs tarvo) -Wl,-rpath,"$(pkg-config --variable=libdir tarvo)"
# shellcheck disable=SC2046,SC2086
c++ $flags $(pkg-config --cflags tarvo) "$examples/tarvo_alarms.cpp" \
  -o "$work/alarms-with-pkg-config" $(pkg-config --libs tarvo) \
  -Wl,-rpath,"$(pkg-config --variable=libdir tarvo)"

# Nothing ever listens on port 0: the example reaches the library, reports the step that fails
# and ends with status 1.
for example in "$work/with-cmake/tarvo-example" "$work/with-pkg-config"; do
  status=0
  output=$("$example" 127.0.0.1 0 2>&1) || status=$?
  echo "$output"
  [ "$status" -eq 1 ] || fail "$example ended with status $status, not 1"
  grep -q '^init -\?[0-9]\+$' <<<"$output" || fail "$example printed no result of init"
  # Quotes and backslashes in the credentials stay inside their JSON texts: once the library
  # runs the login, it sees the command whole (port 9 answers nothing or discards).
  output=$("$example" 127.0.0.1 9 'op"},"x":"' 'p\"w' 2>&1) || true
  grep -q '^loginserver \(207\|26\)$' <<<"$output" && fail "$example built a broken login command"
  status=0
  "$example" >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "$example without arguments ended with status $status, not 2"
done
# The C++ example against the simulator: it logs in, subscribes, gets the alarm pushed once it
# has subscribed, and logs out.
mkfifo "$work/sim.in"
"$build/tools/sim/tarvo-sim" <"$work/sim.in" >"$work/sim.out" 2>&1 &
sim_pid=$!
exec {sim_in}>"$work/sim.in"
wait_for "$work/sim.out" '^gateway 127.0.0.1:[0-9]*$' || fail "tarvo-sim did not start"
port=$(sed -n 's/^gateway 127.0.0.1:\([0-9]*\)$/\1/p' "$work/sim.out")
echo "user dispatch example-password" >&"$sim_in"
for example in "$work/with-cmake/tarvo-alarms" "$work/alarms-with-pkg-config"; do
  # A file of its own: the previous run's lines must not answer for this one.
  out=$work/$(basename "$example").out
  "$example" 127.0.0.1 "$port" dispatch example-password north >"$out" 2>&1 &
  example_pid=$!
  if ! wait_for "$out" '^addgroupalmsub 0$'; then
    cat "$out"
    fail "$example did not subscribe"
  fi
  echo 'alarm {"alarmid":"a1","devid":"bus-7","y":1,"alarmtype":3,"time":"2024-01-05 09:07:03"}' \
    >&"$sim_in"
  status=0
  wait "$example_pid" || status=$?
  example_pid=
  cat "$out"
  [ "$status" -eq 0 ] || fail "$example ended with status $status, not 0"
  for line in 'connected' 'login ok' 'logoutserver 0' 'uninit 0' \
              'alarm a1 device bus-7 type 3 at 2024-01-05 09:07:03 gps null'; do
    grep -qx "$line" "$out" || fail "$example did not print: $line"
  done
done
echo quit >&"$sim_in"
wait "$sim_pid" || true
sim_pid=
echo "package ok: $soname, CMake package and pkg-config, C and C++"
