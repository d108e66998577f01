#!/usr/bin/env bash
# The C example of README.md compiles against the public header as it stands, warnings as
# errors, so the README cannot drift from the API.
#   readme_example_test.sh README INCLUDE_DIR C_COMPILER
set -euo pipefail
readme=$1
include=$2
cc=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The first C block after the heading "### A minimal application".
awk '/^### A minimal application/ {found = 1}
     found && /^```c$/ {inside = 1; next}
     inside && /^```$/ {exit}
     inside {print}' "$readme" >"$work/example.c"
[ -s "$work/example.c" ] || { echo "FAIL: no C example under 'A minimal application'"; exit 1; }
"$cc" -std=c99 -Wall -Wextra -Werror -I"$include" -c "$work/example.c" -o "$work/example.o"
echo "PASS: the README's C example compiles"
