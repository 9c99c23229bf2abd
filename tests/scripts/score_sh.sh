#!/usr/bin/env bash
# scripts/score.sh as a user runs it, on a copy of the project whose setup
# step does nothing (the programs are those of the build folder given) and
# whose shared folder holds three structures: with no arguments the tsv
# table of the shared structures, the classic form one option away, files
# and options handed to cgscore as they are, and on a terminal the messages
# kept in build/score_messages.txt.
#
# Usage: tests/scripts/score_sh.sh CGSCORE
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
cgscore="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

project="$work/project"
mkdir -p "$project/scripts" "$project/build" "$work/shared/structures" "$work/elsewhere"
cp "$source_dir/scripts/score.sh" "$project/scripts/"
printf '#!/bin/sh\n' > "$project/scripts/setup_programs.sh"
chmod +x "$project/scripts/setup_programs.sh"
ln -s "$cgscore" "$project/build/cgscore"
ln -s "$source_dir/energydata" "$project/energydata"
# 1a0q has chain breaks, so cgscore has messages for it.
for f in 1crn 1a0q 1ubq; do cp "$source_dir/../shared/structures/$f.pdb" "$work/shared/structures/"; done
cp "$source_dir/../shared/structures/1aki.cif" "$work/elsewhere/"
printf '%s\n' "$work/elsewhere/1aki.cif" > "$work/elsewhere/list.txt"

failures=0
# check WHAT EXPECTED_STATUS ARGS...: runs score.sh from $work/elsewhere and
# leaves its output in out.txt, err.txt.
run() {
  local status=0
  (cd "$work/elsewhere" && env -u CGSCORE_DATA "$project/scripts/score.sh" "$@" >"$work/out.txt" 2>"$work/err.txt") ||
    status=$?
  echo "$status"
}
expect() {  # expect WHAT CONDITION...
  local what=$1
  shift
  if ! "$@"; then
    echo "FAIL: $what" >&2
    echo "--- stdout" >&2; cat "$work/out.txt" >&2
    echo "--- stderr" >&2; cat "$work/err.txt" >&2
    failures=$((failures + 1))
  fi
}
tsv_header=$'name\tmodel\tchain\tresidues\tstatus\ttotal\tpairwise\tsas\thbond\tshort_range\tthree_body\tpacking\ttriplet\treason\tquality\tnative_z'
first_line() { head -n 1 "$work/out.txt"; }
lines() { wc -l <"$work/out.txt"; }
rows_named() { cut -f1 "$work/out.txt" | tail -n +2 | tr '\n' ' '; }

# What each form of the command line gives: status, output lines, first line.
st=$(run)
expect "no arguments: exit 0" test "$st" = 0
expect "no arguments: the tsv table" test "$(first_line)" = "$tsv_header"
expect "no arguments: one row per shared structure, short names" test "$(rows_named)" = "1a0q.pdb 1crn.pdb 1ubq.pdb "
expect "no arguments: the messages on standard error when it is no terminal" grep -q "1a0q.pdb: .*chain is broken" "$work/err.txt"

st=$(run --format classic)
expect "--format classic: exit 0" test "$st" = 0
expect "--format classic: the result lines, messages among them" grep -qE '^ +1crn\.pdb +-[0-9]+\.[0-9]{3}$' "$work/out.txt"
expect "--format classic: no tsv header" test "$(first_line)" != "$tsv_header"

st=$(run --format=jsonl -j 2)
expect "--format=jsonl -j 2: one object per structure" test "$st" = 0 -a "$(grep -c '^{"name":' "$work/out.txt")" = 3

st=$(run --terms)
expect "--terms: the classic per-term header" test "$st" = 0 -a "$(first_line | cut -f1-2)" = $'name\ttotal'

st=$(run 1aki.cif)
expect "a file: that file alone, as a table" test "$st" = 0 -a "$(lines)" = 2 -a "$(rows_named)" = "1aki.cif "

st=$(run --list list.txt --models all)
expect "--list: the listed files alone, options taken" test "$st" = 0 -a "$(rows_named)" = "$work/elsewhere/1aki.cif#1 "

st=$(run --format csv)
expect "a usage error: cgscore's status and message" test "$st" = 2
expect "a usage error: the formats named" grep -q "classic, tsv and jsonl" "$work/err.txt"

# On a terminal (script(1) gives one) the messages go to the file and one
# line counts them.
if command -v script >/dev/null; then
  rm -f "$project/build/score_messages.txt"
  (cd "$work/elsewhere" && env -u CGSCORE_DATA script -qec "'$project/scripts/score.sh' 2>&1 >'$work/out.txt'" /dev/null \
    >"$work/err.txt")
  expect "terminal: the table on standard output" test "$(first_line)" = "$tsv_header"
  expect "terminal: no message on the terminal but the count" \
    test "$(grep -c 'chain is broken' "$work/err.txt" || true)" = 0
  expect "terminal: the count of the messages" grep -q "message lines of cgscore in $project/build/score_messages.txt" "$work/err.txt"
  expect "terminal: the messages in the file" grep -q "1a0q.pdb: .*chain is broken" "$project/build/score_messages.txt"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "score.sh: every check passed"
