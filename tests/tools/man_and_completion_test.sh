#!/usr/bin/env bash
# The programs' manual pages render without a warning and tell their exit statuses, and
# tarvo-cli's completion scripts load in bash and zsh and offer every option and subcommand
# that its --help names.
#   man_and_completion_test.sh MAN_DIR COMPLETION_DIR TARVO_CLI
set -euo pipefail
man_dir=$1
completion=$2
cli=$3

fail() {
  echo "FAIL: $*"
  exit 1
}

for page in tarvo-cli tarvo-sim; do
  file=$man_dir/$page.1
  [ -f "$file" ] || fail "$file was not made"
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1 renders with warnings: $warnings"
  MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "^NAME" || fail "$page.1 renders no NAME"
done
MANWIDTH=80 man -l "$man_dir/tarvo-cli.1" 2>/dev/null | grep -q "130 *Ctrl-C" ||
  fail "tarvo-cli.1 does not list the exit statuses"

bash -n "$completion/tarvo-cli.bash" || fail "the bash completion does not parse"
command -v zsh >/dev/null || fail "zsh is not installed (./run test installs it)"
zsh -n "$completion/_tarvo-cli" || fail "the zsh completion does not parse"

# What bash offers: every option of the program, and every subcommand.
offered() {  # WORD...: the completions of the last word
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tarvo_cli
           printf "%s\n" "${COMPREPLY[@]}"' _ "$completion/tarvo-cli.bash" "$@"
}
options=$(offered "$cli" --)
for option in $("$cli" --help | sed -n 's/^  \(-[a-z],\)\{0,1\}\(--[a-z-]*\).*/\2/p'); do
  grep -qx -- "$option" <<<"$options" || fail "bash does not offer $option"
done
subcommands=$(offered "$cli" "")
for sub in alarms push gps online lastgps calendar deal devtree devonline recmonth untreated status; do
  grep -qx "$sub" <<<"$subcommands" || fail "bash does not offer the subcommand $sub"
done
offered "$cli" deal --no | grep -qx -- --note || fail "bash does not offer deal's --note"
echo "man pages and completion: ok"
