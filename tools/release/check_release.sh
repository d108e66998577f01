#!/usr/bin/env bash
# Checks the release files in DIST as a user gets them: the checksums; lintian on the Debian
# packages; the packages unpacked into a fresh root, where the C example is built against
# them (pkg-config, CMake package, the static library) and run, and the tools start; the
# stripped library with its debug file apart; the zip's DLLs and their exports.
#   check_release.sh DIST
set -euo pipefail
dist=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "a checksum does not match"
echo "checksums ok"

lintian --fail-on error "$dist"/*.deb "$dist"/*.ddeb || fail "lintian found errors"
echo "lintian: no errors"

root=$work/root
for deb in "$dist"/*.deb "$dist"/*.ddeb; do dpkg -x "$deb" "$root"; done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=$root/usr/lib/$multiarch
library=$(readlink -f "$libdir/libtarvo.so.0")
[ -f "$library" ] || fail "libtarvo.so.0 is not in the runtime package"
readelf -S "$library" | grep -q '\.debug_info' && fail "libtarvo.so.0 is not stripped"
build_id=$(readelf -n "$library" | sed -n 's/^ *Build ID: //p')
[ -f "$root/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" ] ||
  fail "the debug package has no debug file for build id $build_id"

# The C example, built three ways against the unpacked root; nothing listens on port 0, so it
# reports the failing step and ends with status 1, having called the library.
# The root's tarvo.pc first; jsoncpp.pc, which it names for static builds, is the system's.
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046  # pkg-config prints several words on purpose
cc -Wall -Wextra -Werror $(pkg-config --cflags tarvo) examples/tarvo_example.c \
  -o "$work/shared" $(pkg-config --libs tarvo) -Wl,-rpath,"$libdir"
# shellcheck disable=SC2046
cc -Wall -Wextra -Werror $(pkg-config --cflags tarvo) examples/tarvo_example.c \
  -o "$work/static" "$libdir/libtarvo.a" $(pkg-config --static --libs-only-l tarvo | sed 's/-ltarvo //')
ldd "$work/static" | grep -q libtarvo && fail "the static build links libtarvo.so"
cmake -S examples -B "$work/with-cmake" -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
cmake --build "$work/with-cmake" >/dev/null
for example in "$work/shared" "$work/static" "$work/with-cmake/tarvo-example"; do
  status=0
  output=$(XDG_STATE_HOME=$work/state LD_LIBRARY_PATH=$libdir "$example" 127.0.0.1 0 2>&1) ||
    status=$?
  if [ "$status" -ne 1 ] || ! grep -q '^init 0$' <<<"$output"; then
    fail "$example: status $status, $output"
  fi
done
echo "C example built and run against the packages: pkg-config, static, CMake package"
for tool in tarvo-cli tarvo-sim; do
  LD_LIBRARY_PATH=$libdir "$root/usr/bin/$tool" --help >/dev/null || fail "$tool does not start"
done
[ -f "$root/usr/share/tarvo/demo-fleet.json" ] || fail "the demo fleet is not in the tools"
echo "tools start"

zip=$(ls "$dist"/tarvolib-*-windows.zip)
python3 -m zipfile -e "$zip" "$work/zip"
top=$(ls -d "$work"/zip/tarvolib-*-windows)
for arch in x64:pei-x86-64 x86:pei-i386; do
  dll=$top/${arch%%:*}/TarvoLib.dll
  objdump -f "$dll" | grep -q "file format ${arch#*:}" || fail "$dll is not ${arch#*:}"
  tests/abi/check_exports.sh "$dll" tests/abi/exports.txt
  for file in libTarvoLib.dll.a TarvoLib.def; do
    [ -f "$top/${arch%%:*}/$file" ] || fail "$file is missing for ${arch%%:*}"
  done
done
for file in include/tarvo/TarvoLib.h include/tarvo/TarvoInterfaces.h README.md; do
  [ -f "$top/$file" ] || fail "$file is not in the zip"
done
echo "release ok:" "$dist"/*
