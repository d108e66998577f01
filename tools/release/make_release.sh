#!/usr/bin/env bash
# The release files of one version, the header's (as CMake read it into BUILD), into DIST:
# the source tarball of the commit, the Debian packages, the Windows zip, the Python wheels
# (Linux's, win_amd64 and win32), the NuGet package (Linux, win-x64, win-x86) and SHA256SUMS.
#   make_release.sh BUILD WINDOWS_X64_BUILD WINDOWS_X86_BUILD DIST
set -euo pipefail
build=$1 win64=$2 win32=$3 dist=$4
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no version in $build/CMakeCache.txt" >&2; exit 1; }
# The interpreter the build made its wheel with (Debian's, with setuptools and wheel).
python=$(sed -n 's/^TARVO_PYTHON:FILEPATH=//p' "$build/CMakeCache.txt")
python=${python:-python3}
rm -rf "$dist" && mkdir -p "$dist"

git archive --format=tar.gz --prefix="tarvolib-$version/" -o "$dist/tarvolib-$version.tar.gz" HEAD

(cd "$build" && cpack -G DEB >/dev/null)
mv "$build"/*.deb "$build"/*.ddeb "$dist/"
for ddeb in "$dist"/*.ddeb; do tools/release/repack_dbgsym.sh "$ddeb"; done

# The DLLs, their import libraries and export lists, the headers and the README. tarvo-cli and
# tarvo-sim are POSIX programs and are not in it.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
zip_root=$stage/tarvolib-$version-windows
mkdir -p "$zip_root/include/tarvo"
# The DLLs without their debug information.
for arch in x64:"$win64":x86_64 x86:"$win32":i686; do
  IFS=: read -r folder from triplet <<<"$arch"
  mkdir -p "$zip_root/$folder"
  cp "$from/TarvoLib.dll" "$from/libTarvoLib.dll.a" "$from/TarvoLib.def" "$zip_root/$folder/"
  "$triplet-w64-mingw32-strip" --strip-debug "$zip_root/$folder/TarvoLib.dll"
done
cp include/tarvo/TarvoLib.h include/tarvo/TarvoInterfaces.h "$zip_root/include/tarvo/"
# The Python wheels for Windows, each carrying its stripped DLL and tagged for its platform.
for arch in x64:win_amd64 x86:win32; do
  "$python" bindings/python/build_wheel.py "$zip_root/${arch%%:*}/TarvoLib.dll" \
    "$stage/wheel-${arch#*:}" "${arch#*:}"
  mv "$stage/wheel-${arch#*:}"/tarvo-*.whl "$dist/"
done
# The NuGet package with the native library of every system: the build's has Linux's only.
dotnet=$build/bindings/dotnet
strip --strip-debug -o "$stage/libtarvo.so" "$build/libtarvo.so.0"
"$python" bindings/dotnet/build_nupkg.py "$dist/Tarvo.$version.nupkg" "$version" "$dotnet/Tarvo.dll" \
  "$dotnet/Tarvo.xml" linux-x64="$stage/libtarvo.so" win-x64="$zip_root/x64/TarvoLib.dll" \
  win-x86="$zip_root/x86/TarvoLib.dll"
cp README.md "$zip_root/"
(cd "$stage" && python3 -m zipfile -c "tarvolib-$version-windows.zip" "tarvolib-$version-windows")
mv "$stage/tarvolib-$version-windows.zip" "$dist/"

cp "$build"/bindings/python/dist/*.whl "$dist/"
(cd "$dist" && sha256sum -- * >SHA256SUMS)
ls -l "$dist"
