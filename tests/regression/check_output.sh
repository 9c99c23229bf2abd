#!/usr/bin/env bash
# Exactness check of the scorer's printed output: scores every PDB file of the
# shared structures with a frozen copy of a real parameter set and compares
# the default and --terms output, byte for byte, with the recorded output.
#
# Usage: tests/regression/check_output.sh CGSCORE [--record]
#   --record rewrites the expected files (only when an output change is meant).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cgscore="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
record=${2:-}
shared="$here/../../../shared/structures"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tar -xJf "$here/tables.tar.xz" -C "$work"
# A table file the frozen set predates (a term added since) comes from the
# shipped set: the recorded output could not have depended on it.
for f in "$here/../../energydata"/*; do
  [ -e "$work/energydata/$(basename "$f")" ] || cp "$f" "$work/energydata/"
done
names=()
for f in "$shared"/*.pdb "$shared"/*.ent; do
  ln -s "$f" "$work/$(basename "$f")"
  names+=("$(basename "$f")")
done
cd "$work"
printf '%s\n' "${names[@]}" > names.txt

status=0
run() {  # run EXPECTED-FILE ARGS...
  local expected="$here/$1"; shift
  local got="$work/got.txt" rc=0
  "$cgscore" "$@" < names.txt > "$got" 2>&1 || rc=$?
  echo "exit $rc" >> "$got"
  if [ "$record" = "--record" ]; then cp "$got" "$expected"; return; fi
  if ! cmp -s "$got" "$expected"; then
    echo "output of cgscore $* differs from $(basename "$expected"):"
    diff "$expected" "$got" | head -20
    status=1
  fi
}
run expected_default.txt
run expected_terms.txt --terms
run expected_default.txt --threads 2
run expected_terms.txt --terms --threads 2
exit $status
