#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, checks what the package holds, builds the
# example against it twice (CMake package, pkg-config) and runs each build.
#   install_test.sh BUILD_DIR EXAMPLES_DIR [address|thread]
set -euo pipefail
build=$1
examples=$2
case "${3:-}" in
  address) sanitize="-fsanitize=address,undefined" ;;
  thread) sanitize="-fsanitize=thread" ;;
  *) sanitize="" ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
[ -f "$prefix/include/tarvo/TarvoLib.h" ] || fail "the header is not installed"
[ -f "$libdir/cmake/Tarvo/TarvoConfig.cmake" ] || fail "the CMake package is not installed"
[ -f "$libdir/pkgconfig/tarvo.pc" ] || fail "tarvo.pc is not installed"
"$prefix/bin/tarvo-cli" --help >/dev/null || fail "the installed tarvo-cli does not run"
fleet=$prefix/share/tarvo/demo-fleet.json
[ -f "$fleet" ] || fail "the demo fleet is not installed"

# An application's test script runs the installed simulator as the README shows: the installed
# tarvo-cli logs in with the fresh password and asks for a vehicle's last position.
# shellcheck disable=SC2016  # expanded by the inner shell, from what the script exports
output=$(PATH=$prefix/bin:$PATH "$examples/with-simulator.sh" "$fleet" dispatch sh -c \
  'tarvo-cli --server "$TARVO_SIM_GATEWAY" --user "$TARVO_SIM_USER" lastgps --device BUS-101') ||
  fail "the test script against the installed tarvo-sim failed: $output"
grep -q '"devid" : "BUS-101"' <<<"$output" || fail "no position of BUS-101 came back: $output"

flags="-Wall -Wextra -Werror $sanitize"
cmake -S "$examples" -B "$work/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >/dev/null
cmake --build "$work/with-cmake" >/dev/null

export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046,SC2086  # pkg-config prints several words on purpose
cc $flags $(pkg-config --cflags tarvo) "$examples/tarvo_example.c" -o "$work/with-pkg-config" \
  $(pkg-config --libs tarvo) -Wl,-rpath,"$(pkg-config --variable=libdir tarvo)"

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
echo "package ok: $soname, CMake package and pkg-config"
