#!/usr/bin/env bash
# Builds the Windows dependencies with mingw-w64 into DEPS (cached: a second run does nothing):
# jsoncpp (static) and GoogleTest/GoogleMock from Debian's sources, the header-only CLI11 and
# cpp-httplib, and OpenSSL's libraries (static) from Debian's source, each part with a stamp
# of its own so that a cache made before a part existed only builds that part. Debian source
# packages come through a private sources list derived from the machine's own, so the
# machine's apt set-up is left alone.
#   deps.sh DEPS TOOLCHAIN_FILE        (TARVO_WINDOWS_ARCH: x86_64, the default, or i686)
set -euo pipefail
deps=$(realpath -m "$1")
toolchain=$(realpath "$2")
arch=${TARVO_WINDOWS_ARCH:-x86_64}
jobs=$(nproc 2>/dev/null || echo 2)
stamp="$deps/.done"
openssl_stamp="$deps/.openssl-done"
[ -f "$stamp" ] && [ -f "$openssl_stamp" ] && exit 0

work="$deps/work"
apt_dir="$deps/apt"
rm -rf "$work" && mkdir -p "$work" "$apt_dir/sources.list.d" "$apt_dir/lists/partial" \
  "$apt_dir/cache/archives/partial" "$deps/include"

# The machine's own package sources, as source entries.
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  if [ -f "$list" ]; then sed -n 's/^deb \(.*\)$/deb-src \1/p' "$list"; fi
done >"$apt_dir/sources.list.d/source.list"
for sources in /etc/apt/sources.list.d/*.sources; do
  if [ -f "$sources" ]; then
    sed 's/^Types:.*$/Types: deb-src/' "$sources" >"$apt_dir/sources.list.d/$(basename "$sources")"
  fi
done
apt_private=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
apt-get "${apt_private[@]}" -qq update

# OpenSSL: libcrypto and libssl only (no programs, tests or manuals), static, without engines or
# loadable modules, into DEPS/lib as FindOpenSSL looks for them.
if [ ! -f "$openssl_stamp" ]; then
  (cd "$work" && apt-get "${apt_private[@]}" -qq source openssl >/dev/null 2>&1)
  openssl_src=$(find "$work" -maxdepth 1 -type d -name 'openssl-*' | head -1)
  # 32-bit: without the assembler parts, whose x86 code comes out position-independent, which
  # the PE object format cannot represent.
  openssl_target=(mingw64)
  [ "$arch" = i686 ] && openssl_target=(mingw no-asm)
  started=$SECONDS
  (cd "$openssl_src" &&
    ./Configure "${openssl_target[@]}" --cross-compile-prefix="$arch-w64-mingw32-" \
      CC=gcc-posix CXX=g++-posix no-shared no-module no-engine no-tests \
      --prefix="$deps" --libdir=lib --openssldir="$deps/ssl" >/dev/null &&
    make -j "$jobs" build_libs >/dev/null 2>&1 &&
    make install_dev >/dev/null)
  echo "OpenSSL for $arch built in $((SECONDS - started)) s"
  rm -rf "$openssl_src"
  touch "$openssl_stamp"
fi
[ -f "$stamp" ] && { rm -rf "$work"; exit 0; }

(cd "$work" && apt-get "${apt_private[@]}" -qq source libjsoncpp cpp-httplib >/dev/null)

cmake_mingw=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
             -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_CXX_STANDARD=17)

jsoncpp_src=$(find "$work" -maxdepth 1 -type d -name 'libjsoncpp-*' | head -1)
cmake -S "$jsoncpp_src" -B "$work/jsoncpp-build" "${cmake_mingw[@]}" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF \
  -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF \
  >/dev/null
cmake --build "$work/jsoncpp-build" -j "$jobs" --target install >/dev/null

cmake -S /usr/src/googletest -B "$work/googletest-build" "${cmake_mingw[@]}" \
  -Dgtest_disable_pthreads=OFF >/dev/null
cmake --build "$work/googletest-build" -j "$jobs" --target install >/dev/null

httplib_src=$(find "$work" -maxdepth 1 -type d -name 'cpp-httplib-*' | head -1)
cp "$httplib_src/httplib.h" "$deps/include/"
cp -r /usr/include/CLI "$deps/include/"

rm -rf "$work"
touch "$stamp"
