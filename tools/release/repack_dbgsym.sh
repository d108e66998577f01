#!/usr/bin/env bash
# Mends a debug package that CPack made: its md5sums name the files by their paths in CPack's
# staging folder, and it has no documentation folder. Here the sums are made again from the
# package's own files, the debug files lose the execute bit, and usr/share/doc/PACKAGE-dbgsym
# links to the documentation of the package it belongs to, as Debian's debug packages do.
#   repack_dbgsym.sh DDEB
set -euo pipefail
ddeb=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -R "$ddeb" "$work/root"
package=$(dpkg-deb -f "$ddeb" Package)
mkdir -p "$work/root/usr/share/doc"
ln -s "${package%-dbgsym}" "$work/root/usr/share/doc/$package"
find "$work/root/usr/lib/debug" -type f -exec chmod 0644 {} +
(cd "$work/root" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
dpkg-deb --root-owner-group -Zxz -b "$work/root" "$ddeb" >/dev/null
