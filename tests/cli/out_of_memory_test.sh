#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# elfhash with each of its allocations failing in turn, from the first
# after main starts to the last: every run must end as the run without a
# failure does (the same status and output), or with exit 2 and the one
# message "elfhash: ...out of memory"; never hang (a time limit) or abort.
#   out_of_memory_test.sh ELFHASH FAIL_ALLOCATION_SO WORK_DIR [--names] [--from]
#                         [--largest-in DIR] -- ARGS...
# --names gives elfhash names on standard input: short and long lines, one
# with a carriage return.  --from makes every allocation fail from the Nth
# on, as when memory is truly exhausted, rather than the Nth alone.
# --largest-in adds to ARGS the largest shared library (*.so*, ELF) in DIR,
# picked when the test runs.
set -u
elfhash=$1 shim=$2 work=$3
shift 3
mkdir -p "$work"
input=/dev/null from=0 largest=
while [ "$1" != -- ]; do
    case $1 in
    --names)
        input=$work/names
        printf 'abc\nprintf\r\n%s\n%s' "$(head -c 6000 /dev/zero | tr '\0' x)" _ZSt4cout >"$input"
        shift ;;
    --from) from=1; shift ;;
    --largest-in)
        while IFS= read -r -d '' f; do
            [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || continue
            size=$(stat -c %s "$f")
            if [ -z "$largest" ] || [ "$size" -gt "$(stat -c %s "$largest")" ]; then
                largest=$f
            fi
        done < <(find "$2" -maxdepth 1 -name '*.so*' -type f -print0)
        [ -n "$largest" ] || { echo "FAIL: no shared library in $2"; exit 1; }
        shift 2 ;;
    *) echo "out_of_memory_test.sh: bad argument $1"; exit 2 ;;
    esac
done
shift # --
[ -z "$largest" ] || set -- "$@" "$largest"
log=$work/failed err=$work/stderr
failed=0
fail() { echo "FAIL: $*"; failed=1; }

want=$("$elfhash" "$@" <"$input")
want_status=$?
recovered=0 out_of_memory=0 hung=0 aborted=0
for ((n = 1; ; ++n)); do
    rm -f "$log"
    # env, not the shell, preloads the shim: into elfhash, not into timeout.
    got=$(timeout 60 env ELFHASH_FAIL_ALLOCATION=$n ELFHASH_FAIL_ALLOCATION_FROM=$from \
        ELFHASH_FAIL_ALLOCATION_LOG="$log" LD_PRELOAD="$shim" "$elfhash" "$@" <"$input" 2>"$err")
    status=$?
    if [ ! -e "$log" ]; then # there was no nth allocation: all were tried
        [ "$status" = "$want_status" ] && [ "$got" = "$want" ] ||
            fail "with no allocation failing: exit status $status, stdout '$got'"
        break
    fi
    if [ "$status" = "$want_status" ] && [ "$got" = "$want" ] && [ ! -s "$err" ]; then
        ((++recovered))
    elif [ "$status" = 2 ] && [ "$(wc -l <"$err")" = 1 ] && grep -Eq "^elfhash: (.*: )?out of memory$" "$err"; then
        ((++out_of_memory))
    else
        case $status in
        124) why="hung (killed after 60 s)"; ((++hung)) ;;
        134) why="aborted"; ((++aborted)) ;;
        *) why="exit status $status" ;;
        esac
        fail "allocation $n failing: $why; stderr: $(head -c 500 "$err")"
    fi
done
notes=()
[ "$from" = 0 ] || notes+=("each with all after it")
[ -z "$largest" ] || notes+=("on $largest")
note=$(IFS=';'; echo "${notes[*]}")
echo "$((n - 1)) allocations failed in turn: $recovered runs unaffected, $out_of_memory out of memory," \
    "$hung hung, $aborted aborted${note:+ (${note//;/; })}"
exit $failed
