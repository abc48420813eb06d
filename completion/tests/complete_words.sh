#!/bin/bash
# complete_words.sh BASH_COMPLETION COMPLETION WORD...
# What bash offers for the last WORD of the command line WORD..., one
# offer a line, as the completion function of the command (the first
# WORD's base name) leaves it in COMPREPLY.
set -u
source "$1" || exit 3
source "$2" || exit 3
shift 2
# Outside a completion bash refuses compopt; what it would set is not
# looked at here.
compopt() { :; }
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
registered=$(complete -p "${COMP_WORDS[0]##*/}") || exit 3
function=$(sed -n 's/.*-F \([^ ]*\) .*/\1/p' <<<"$registered")
COMPREPLY=()
"$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
printf '%s\n' "${COMPREPLY[@]}"
