#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shell completions of completion/: bash's completes options, their
# values and files; each of bash's, zsh's and fish's knows every option the
# help lists, and no other; zsh and fish read theirs, where installed.
#   completion_test.sh ELFHASH COMPLETION_DIR
set -uo pipefail
elfhash=$1 dir=$2
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The long options of the help's list: "  --check", "  -n, --dry-run".
help_options=$("$elfhash" --help | grep -Eo '^  (-[a-zA-Z], )?--[a-z][a-z-]*' | grep -Eo -- '--[a-z-]+' | sort -u)
[ -n "$help_options" ] || fail "no options in the help"

# shellcheck source=/dev/null
source "$dir/elfhash.bash"
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _elfhash
    echo "${COMPREPLY[*]}"
}
expect() {
    local want=$1
    shift
    local got
    got=$(complete_words "$@")
    [ "$got" = "$want" ] || fail "bash: elfhash ${*:2}: '$got', expected '$want'"
}
expect "--check" elfhash --ch
expect "--dump --dry-run --demangle" elfhash --d
expect "text json" elfhash --check --format ""
expect "json" elfhash --check --format = j
expect "json" elfhash --check --format=j
expect "hex highlight" elfhash --unicode h
expect "" elfhash --lookup pr
expect "" elfhash --check li
complete -p elfhash | grep -q -- "-o default" || fail "bash: files are not completed"

bash_options=$(compgen -W "$(complete_words elfhash --)" -- -- | sed 's/=$//' | sort -u)
zsh_options=$(grep -Eo -- "'?--[a-z][a-z-]*" "$dir/_elfhash" | tr -d "'" | sort -u)
fish_options=$(grep -Eo -- ' -l [a-z][a-z-]*' "$dir/elfhash.fish" | sed 's/ -l /--/' | sort -u)
for shell in bash zsh fish; do
    var=${shell}_options
    [ "${!var}" = "$help_options" ] ||
        fail "$shell: options differ from the help's: $(diff <(echo "$help_options") <(echo "${!var}") | grep '^[<>]' | tr '\n' ' ')"
done

if command -v zsh >/dev/null; then
    zsh -n "$dir/_elfhash" || fail "zsh does not read _elfhash"
fi
if command -v fish >/dev/null; then
    fish --no-execute "$dir/elfhash.fish" || fail "fish does not read elfhash.fish"
fi
[ "$failed" = 0 ] && echo "completion: ok"
