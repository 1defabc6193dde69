#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench/compare_outputs.sh finds one byte changed in any of the three things
# it compares, in the mode it is changed in alone, and a binary that differs
# from itself:
#   compare_outputs_test.sh COMPARE_OUTPUTS ELFHASH FIXTURES WORK
# The command against itself over the fixtures is all same; against a
# wrapper that changes one byte of --dump's text, the status of --lookup
# malloc's text and adds a line to --check -r -q's text standard error,
# exactly those three differ.
set -euo pipefail
compare=$1 elfhash=$2 fixtures=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
# The outputs a comparison that differs keeps go here, not in /tmp.
export TMPDIR=$work
# Other tests write their copies into the fixtures' directory while this one
# runs: the runs compared see a copy of it taken once.
mkdir "$work/fixtures"
find "$fixtures" -maxdepth 1 -type f -exec cp -p -t "$work/fixtures" {} +
fixtures=$work/fixtures
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

status=0
bash "$compare" "$elfhash" "$elfhash" "$fixtures" >"$work/same.txt" 2>&1 || status=$?
[ $status = 0 ] || fail "the command against itself: exit $status, expected 0: $(cat "$work/same.txt")"
! grep -q 'differ' "$work/same.txt" || fail "the command against itself differs: $(cat "$work/same.txt")"
grep -q '^all same$' "$work/same.txt" || fail "no 'all same': $(cat "$work/same.txt")"
grep -q '^dump (json): same ' "$work/same.txt" || fail "no dump mode: $(cat "$work/same.txt")"

cat >"$work/changed" <<EOF
#!/usr/bin/env bash
case "\$1 \${2:-} \${3:-}" in
"--dump "*) "$elfhash" "\$@" | sed '1s/^./#/'; exit "\${PIPESTATUS[0]}" ;;
"--lookup malloc "*) "$elfhash" "\$@"; exit 7 ;;
"--check -r -q") "$elfhash" "\$@"; status=\$?; echo added >&2; exit \$status ;;
esac
exec "$elfhash" "\$@"
EOF
chmod 755 "$work/changed"
status=0
bash "$compare" "$elfhash" "$work/changed" "$fixtures" >"$work/changed.txt" 2>&1 || status=$?
[ $status = 1 ] || fail "against the changed one: exit $status, expected 1: $(cat "$work/changed.txt")"
printf '%s\n' "check -r -q $fixtures (text): differs (err)" "dump (text): differs (out)" \
    "lookup malloc (text): differs (status)" >"$work/expected"
grep ': differs' "$work/changed.txt" | sort >"$work/found"
diff "$work/expected" "$work/found" >&2 || fail "not exactly the three changed modes differ: $(cat "$work/changed.txt")"
grep -q '^> added$' "$work/changed.txt" || fail "the added line is not shown: $(cat "$work/changed.txt")"

# An old binary whose two runs differ: its modes are not compared.
cat >"$work/unstable" <<EOF
#!/usr/bin/env bash
"$elfhash" "\$@"
status=\$?
echo "\$RANDOM\$RANDOM"
exit \$status
EOF
chmod 755 "$work/unstable"
status=0
bash "$compare" "$work/unstable" "$elfhash" "$fixtures" >"$work/unstable.txt" 2>&1 || status=$?
[ $status = 1 ] || fail "an unstable old binary: exit $status, expected 1: $(cat "$work/unstable.txt")"
grep -q '^check (text): the old binary differs from itself (out): no comparison$' "$work/unstable.txt" ||
    fail "the old binary's instability is not said: $(cat "$work/unstable.txt")"
echo "compare_outputs.sh: same, three changed modes, an unstable binary: as expected"
