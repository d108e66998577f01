#!/usr/bin/env bash
# Checks the release files in DIST as a user gets them: the checksums; lintian on the Debian
# packages; the packages unpacked into a fresh root, where the C example is built against
# them (pkg-config, CMake package, the static library) and run, and the tools start; the
# stripped library with its debug file apart; the zip's DLLs and their exports; the Windows
# wheels (their files, tags and DLLs, and their import under Wine where a Windows Python is
# given) and the NuGet package's native libraries.
#   check_release.sh DIST
# TARVO_WINE_PYTHON64 and TARVO_WINE_PYTHON32: a Windows python.exe (64- and 32-bit) to run
# under Wine; without them the wheels' contents are checked only.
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

# zip_member ZIP NAME: the member's text.
zip_member() {
  python3 -c 'import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())' "$1" "$2"
}
for wheel_arch in win_amd64:pei-x86-64:TARVO_WINE_PYTHON64 win32:pei-i386:TARVO_WINE_PYTHON32; do
  IFS=: read -r tag format python_variable <<<"$wheel_arch"
  wheel=$(ls "$dist"/tarvo-*-py3-none-"$tag".whl 2>/dev/null) || fail "no $tag wheel"
  listing=$(python3 -m zipfile -l "$wheel")
  for file in tarvo/TarvoLib.dll tarvo/__init__.py tarvo/commands.json tarvo/py.typed; do
    grep -q "^$file " <<<"$listing" || fail "$wheel has no $file"
  done
  grep -q 'libtarvo' <<<"$listing" && fail "$wheel carries the Linux library"
  info=$(python3 -c 'import sys, zipfile; print(*[n for n in zipfile.ZipFile(sys.argv[1]).namelist() if n.endswith(".dist-info/WHEEL")])' "$wheel")
  metadata=$(zip_member "$wheel" "$info")
  grep -qx "Tag: py3-none-$tag" <<<"$metadata" || fail "$wheel is not tagged py3-none-$tag"
  grep -qx "Root-Is-Purelib: false" <<<"$metadata" || fail "$wheel is marked pure"
  python3 -m zipfile -e "$wheel" "$work/$tag"
  objdump -f "$work/$tag/tarvo/TarvoLib.dll" | grep -q "file format $format" ||
    fail "the DLL of $wheel is not $format"
  tests/abi/check_exports.sh "$work/$tag/tarvo/TarvoLib.dll" tests/abi/exports.txt
  # The wheel carries this one DLL: it may import the system's only, no runtime of the build
  # (libstdc++-6.dll, libwinpthread-1.dll, libssl-3.dll, ...).
  imported=$(objdump -p "$work/$tag/tarvo/TarvoLib.dll" | sed -n 's/^\s*DLL Name: //p')
  grep -qi '^lib' <<<"$imported" && fail "the DLL of $wheel needs DLLs it does not carry: $imported"
  windows_python=${!python_variable:-}
  if [ -n "$windows_python" ]; then
    # The package as installed, with the DLL it carries found beside it.
    env -u TARVO_LIBRARY WINEDEBUG=-all PYTHONPATH="$(winepath -w "$work/$tag")" \
      wine "$windows_python" -c 'import tarvo.library; print(tarvo.library.library_version())' \
      >"$work/$tag.out" 2>&1 ||
      fail "$wheel does not load under Wine: $(cat "$work/$tag.out")"
    echo "$tag wheel loads under Wine: TarvoLib $(tr -d '\r' <"$work/$tag.out")"
  else
    echo "$tag wheel: contents, tag and DLL checked ($python_variable not set: not loaded under Wine)"
  fi
done

nupkg=$(ls "$dist"/Tarvo.*.nupkg)
for native in linux-x64/native/libtarvo.so:ELF win-x64/native/TarvoLib.dll:pei-x86-64 \
  win-x86/native/TarvoLib.dll:pei-i386; do
  file=runtimes/${native%%:*}
  python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' \
    "$nupkg" "$file" >"$work/native" 2>/dev/null || fail "$nupkg has no $file"
  case ${native#*:} in
    ELF) readelf -h "$work/native" >/dev/null 2>&1 || fail "$file in $nupkg is no ELF library" ;;
    *) objdump -f "$work/native" | grep -q "file format ${native#*:}" || fail "$file in $nupkg is not ${native#*:}" ;;
  esac
done
echo "NuGet package: lib/net45 with the native libraries of linux-x64, win-x64 and win-x86"
echo "release ok:" "$dist"/*
