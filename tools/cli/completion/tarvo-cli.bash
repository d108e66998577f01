# bash completion for tarvo-cli. The option and subcommand names come from the program's own
# --help, so they are always those of the tarvo-cli being completed.

# _tarvo_cli_help PROGRAM [SUBCOMMAND] WHAT: the option names of the program or of one
# subcommand (WHAT=options), or the subcommands (WHAT=subcommands).
_tarvo_cli_help() {
    local help
    help=$("$1" ${2:+"$2"} --help 2>/dev/null) || return 0
    if [ "$3" = subcommands ]; then
        printf '%s\n' "$help" | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z]*\) .*/\1/p'
    else
        printf '%s\n' "$help" | sed -n 's/^  \(-[a-z],\)\{0,1\}\(--[a-z-]*\).*/\2/p'
    fi
}

_tarvo_cli() {
    local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]} subcommands sub="" i
    COMPREPLY=()
    case $prev in
        --profile)
            local dir=${XDG_CONFIG_HOME:-$HOME/.config}/tarvo names="" file
            for file in "$dir"/*.json; do
                [ -e "$file" ] && names="$names ${file##*/}"
            done
            COMPREPLY=($(compgen -W "${names//.json/}" -- "$cur"))
            return 0
            ;;
        --password-file)
            COMPREPLY=($(compgen -f -- "$cur"))
            return 0
            ;;
    esac
    subcommands=$(_tarvo_cli_help "$program" "" subcommands)
    # The last subcommand before the word being completed takes its options.
    for ((i = 1; i < COMP_CWORD; i++)); do
        case " $(echo $subcommands) " in
            *" ${COMP_WORDS[i]} "*) sub=${COMP_WORDS[i]} ;;
        esac
    done
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_tarvo_cli_help "$program" "$sub" options)" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
    fi
    return 0
}

complete -F _tarvo_cli tarvo-cli
