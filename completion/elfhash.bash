# SPDX-License-Identifier: MIT
# bash completion of elfhash(1): its options, the values of --format and
# --unicode, and files elsewhere.

_elfhash()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--format=js" is three words where COMP_WORDBREAKS has '=' in it.
    if [[ $cur == = ]]; then
        cur= prev=${COMP_WORDS[COMP_CWORD - 1]}
    fi
    if [[ $prev == = && COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    if [[ $cur == --*=* ]]; then
        prev=${cur%%=*} cur=${cur#*=}
    fi
    case $prev in
    --format)
        COMPREPLY=($(compgen -W 'text json' -- "$cur"))
        return
        ;;
    --unicode)
        COMPREPLY=($(compgen -W 'locale escape hex highlight' -- "$cur"))
        return
        ;;
    --lookup | --exclude | -j | --jobs)
        return
        ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--gnu --check --stats --dump --lookup --fix -n --dry-run -q --quiet
            -r --recursive --exclude= --format= --unicode= -C --demangle -j --jobs= -h --help
            -V --version' -- "$cur"))
        # An option that takes its value after '=' gets no space after it.
        if [[ ${COMPREPLY[*]} == *= ]]; then
            compopt -o nospace 2>/dev/null
        fi
        return 0
    fi
    # Anything else is a file, or a name to hash: bash's own completion.
    COMPREPLY=()
}
complete -o default -F _elfhash elfhash
