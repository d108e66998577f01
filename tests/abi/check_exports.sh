#!/usr/bin/env bash
# The shared library exports exactly the public entry points listed in the expected file:
# an ELF library's dynamic symbols and its SONAME, or a DLL's export table (undecorated names).
set -euo pipefail
library=$1
expected=$2
wanted=$(grep -v '^#' "$expected" | sed '/^$/d' | sort -u)
case "$library" in
  *.dll)
    # The names of the export table: the lines after "[Ordinal/Name Pointer] Table".
    actual=$(objdump -p "$library" |
      awk '/\[Ordinal\/Name Pointer\] Table/ {table = 1; next}
           table && /^\t\[/ {print $NF; next}
           table {table = 0}' | sort -u)
    ;;
  *)
    actual=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort -u)
    ;;
esac
if [ "$actual" != "$wanted" ]; then
  echo "exported symbols differ from $expected:"
  diff <(echo "$wanted") <(echo "$actual") || true
  exit 1
fi
case "$library" in
  *.dll)
    echo "exports ok, $(basename "$library")"
    ;;
  *)
    soname=$(objdump -p "$library" | awk '/SONAME/ {print $2}')
    [ -n "$soname" ] || { echo "no SONAME"; exit 1; }
    echo "exports ok, SONAME $soname"
    ;;
esac
