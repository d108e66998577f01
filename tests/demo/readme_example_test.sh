#!/usr/bin/env bash
# The C example of README.md and the C++ one of the API page compile against the public
# headers as they stand, warnings as errors, so neither can drift from the API.
#   readme_example_test.sh README API_PAGE INCLUDE_DIR C_COMPILER CXX_COMPILER
set -euo pipefail
readme=$1
api=$2
include=$3
cc=$4
cxx=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The first C block after the heading "### A minimal application".
awk '/^#+ A minimal application/ {found = 1}
     found && /^```c$/ {inside = 1; next}
     inside && /^```$/ {exit}
     inside {print}' "$readme" >"$work/example.c"
[ -s "$work/example.c" ] || { echo "FAIL: no C example under 'A minimal application'"; exit 1; }
"$cc" -std=c99 -Wall -Wextra -Werror -I"$include" -c "$work/example.c" -o "$work/example.o"

# The first C++ block after the heading "### The interface objects (C++)".
awk '/^#+ The interface objects \(C\+\+\)/ {found = 1}
     found && /^```cpp$/ {inside = 1; next}
     inside && /^```$/ {exit}
     inside {print}' "$api" >"$work/example.cpp"
[ -s "$work/example.cpp" ] || { echo "FAIL: no C++ example under 'The interface objects (C++)'"; exit 1; }
"$cxx" -std=c++11 -Wall -Wextra -Werror -I"$include" -c "$work/example.cpp" -o "$work/example-cpp.o"
echo "PASS: the C and C++ examples of the README and the API page compile"
