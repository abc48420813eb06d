# bash completion for t720x and t720x-sim.
#
# What to offer is asked of the very program being completed: its --help
# texts give the commands and the options (and the values of an option
# that takes one of a few words), --list-parts gives the part names from
# the program's own part table. No list here can fall behind the program.
# Both questions are side-effect free: neither opens a machine.

# The program as typed, with a leading ~ expanded, so that a build tree's
# binary completes with its own commands.
_t720x_program() {
    local program=$1
    [[ $program == "~"* ]] && program=${program/#\~/$HOME}
    printf '%s\n' "$program"
}

# t720x's help for a command path: "t720x image set --help".
_t720x_help() {
    LC_ALL=C "$@" --help 2>/dev/null
}

# The first word of each line of one section of a t720x help text
# ("Subcommands:", "Options:"), the options split at their commas.
_t720x_section_words() {
    local help=$1 section=$2
    awk -v section="$section" '
        $0 == section { inside = 1; next }
        inside && /^[^ ]/ { inside = 0 }
        inside && /^  [^ ]/ {
            n = split($1, names, ",")
            for (i = 1; i <= n; i++) print names[i]
        }' <<<"$help"
}

# What an option of a t720x help text takes: "flag" for none, the words of
# TEXT:{a,b} one a line, else "value".
_t720x_option_value() {
    local help=$1 option=$2
    awk -v option="$option" '
        /^  -/ {
            n = split($1, names, ",")
            for (i = 1; i <= n; i++) {
                if (names[i] != option) continue
                type = $2
                if (type !~ /^[A-Z]/ || type == "Excludes:" || type == "Needs:") { print "flag"; exit }
                if (match(type, /\{[^}]*\}/)) {
                    m = split(substr(type, RSTART + 1, RLENGTH - 2), words, ",")
                    for (j = 1; j <= m; j++) print words[j]
                    exit
                }
                print "value"; exit
            }
        }' <<<"$help"
}

_t720x() {
    local cur prev words cword
    _init_completion -n : || return

    local program
    program=$(_t720x_program "${words[0]}")
    local -a path=("$program")
    local help
    help=$(_t720x_help "${path[@]}")

    # Walk the words typed so far: a word that names a command of the level
    # reached goes one level down; an option that takes a value takes the
    # next word with it; anything else is an operand.
    local i word taken operands=0
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ $word == -* ]]; then
            taken=$(_t720x_option_value "$help" "$word")
            [[ $taken && $taken != flag ]] && ((i++))
            continue
        fi
        if _t720x_section_words "$help" "Subcommands:" | grep -qxF -- "$word"; then
            path+=("$word")
            help=$(_t720x_help "${path[@]}")
            operands=0
        else
            ((operands++))
        fi
    done

    if [[ $prev == -* ]]; then
        taken=$(_t720x_option_value "$help" "$prev")
        case $prev in
            --part)
                COMPREPLY=($(compgen -W "$("$program" --list-parts 2>/dev/null)" -- "$cur"))
                return
                ;;
            -m | --machine)
                _filedir
                COMPREPLY+=($(compgen -W "linux linux:dump=" -- "$cur"))
                [[ ${COMPREPLY[*]} == *linux:dump= ]] && compopt -o nospace
                __ltrim_colon_completions "$cur"
                return
                ;;
        esac
        case $taken in
            "" | flag) ;;
            value)
                # A BUS:DEV or a number is the user's to type; the rest
                # are file names.
                [[ $prev != --device ]] && _filedir
                return
                ;;
            *)
                COMPREPLY=($(compgen -W "$taken" -- "$cur"))
                return
                ;;
        esac
    fi

    local subcommands
    subcommands=$(_t720x_section_words "$help" "Subcommands:")
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_t720x_section_words "$help" "Options:")" -- "$cur"))
        return
    fi
    if [[ $subcommands ]]; then
        COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
        return
    fi
    # image set FILE NAME=VALUE...: after the file, the field names its help
    # lists.
    if [[ ${path[*]:1} == "image set" && $operands -ge 1 ]]; then
        local fields
        fields=$(sed -n 's/.*Fields: \([^.]*\)\..*/\1/p' <<<"$help")
        COMPREPLY=($(compgen -S = -W "$fields" -- "$cur"))
        compopt -o nospace
        return
    fi
    _filedir
}

# The usage lines of one t720x-sim command: its own line and the indented
# lines that go on from it.
_t720x_sim_usage_of() {
    local usage=$1 command=$2
    awk -v command="$command" '
        /t720x-sim [a-z]/ {
            for (i = 1; i < NF; i++) if ($i == "t720x-sim") break
            inside = ($(i + 1) == command)
            if (inside) print
            next
        }
        inside && /^    / && $1 !~ /^\(/ { print; next }
        { inside = 0 }' <<<"$usage"
}

# The words listed after a heading of t720x-sim's usage ("Board faults:"),
# up to the next heading; a NAME=VALUE word gives NAME=.
_t720x_sim_listed() {
    local usage=$1 heading=$2
    awk -v heading="$heading" '
        index($0, heading) == 1 { inside = 1; sub(heading, "") }
        inside && /^[A-Z]/ && index($0, heading) != 1 { inside = 0 }
        inside {
            for (i = 1; i <= NF; i++) {
                word = $i
                sub(/\.$/, "", word)
                if (word ~ /=/) sub(/=.*/, "=", word)
                print word
            }
        }' <<<"$usage"
}

_t720x_sim() {
    local cur prev words cword
    _init_completion -n : || return

    local program
    program=$(_t720x_program "${words[0]}")
    local usage
    usage=$(LC_ALL=C "$program" --help 2>/dev/null)
    local commands
    commands=$(awk '{ for (i = 1; i < NF; i++) if ($i == "t720x-sim" && $(i + 1) ~ /^[a-z]/) print $(i + 1) }' <<<"$usage" | sort -u)

    local command="" i
    for ((i = 1; i < cword; i++)); do
        if grep -qxF -- "${words[i]}" <<<"$commands"; then
            command=${words[i]}
            break
        fi
    done
    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    local lines
    lines=$(_t720x_sim_usage_of "$usage" "$command")
    case $prev in
        --part)
            local parts
            parts=$("$program" --list-parts 2>/dev/null)
            # A PLACE: prefix typed for make (7: or 01:03:) keeps its place.
            local slot=""
            [[ $cur == *:* ]] && slot=${cur%:*}:
            COMPREPLY=($(compgen -P "$slot" -W "$parts" -- "${cur#"$slot"}"))
            __ltrim_colon_completions "$cur"
            return
            ;;
        --fault | --bios-fault)
            local heading="Board faults:"
            [[ $prev == --bios-fault ]] && heading="BIOS faults:"
            local slot=""
            [[ $cur == *:* ]] && slot=${cur%:*}:
            COMPREPLY=($(compgen -P "$slot" -W "$(_t720x_sim_listed "$usage" "$heading")" -- "${cur#"$slot"}"))
            [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace
            __ltrim_colon_completions "$cur"
            return
            ;;
        -m | --machine)
            _filedir
            return
            ;;
        --*)
            # The usage spells the words an option takes: --badr0 io|memory.
            local spelled
            spelled=$(grep -o -- "\[$prev [a-z_0-9|]*|[a-z_0-9|]*\]" <<<"$lines" | head -n 1)
            if [[ $spelled ]]; then
                spelled=${spelled#"[$prev "}
                COMPREPLY=($(compgen -W "$(tr '|' ' ' <<<"${spelled%]}")" -- "$cur"))
                return
            fi
            # Another option with a value in capitals (N, ADDRESS) is a
            # number for the user to type.
            if grep -qE -- "\[$prev [A-Z]" <<<"$lines"; then
                return
            fi
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(grep -oE -- '-{1,2}[a-z][a-z0-9-]*' <<<"$lines" | sort -u)" -- "$cur"))
        return
    fi
    case $command in
        make) _filedir -d ;;
        load) _filedir ;;
    esac
}

complete -F _t720x t720x
complete -F _t720x_sim t720x-sim
