#!/usr/bin/env bash
# Wall time of cgscore on the first N shared training chains (default 1000)
# given as .pdb against the same chains as .cif.gz (converted with
# `gemmi convert`, then gzip): the cost of reading mmCIF and gzip.
#
# Usage: tools/bench_file_forms.sh [N]     (needs gemmi, gzip and farm-bench
# or hyperfine; build first with scripts/setup.sh)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
count=${1:-1000}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$top/../shared/training/unpack" "$work/unpacked" >/dev/null
mkdir -p "$work/pdb" "$work/cifgz"
ls "$work/unpacked/chains" | sort | head -n "$count" | while read -r f; do
  cp "$work/unpacked/chains/$f" "$work/pdb/$f"
  gemmi convert "$work/unpacked/chains/$f" "$work/cifgz/${f%.pdb}.cif"
  gzip "$work/cifgz/${f%.pdb}.cif"
done
cgscore="$top/build/cgscore -q --data-dir $top/energydata --format tsv"
cd "$work"
# Both forms must give the same rows (names aside).
diff <($cgscore cifgz 2>/dev/null | cut -f2-) <($cgscore pdb 2>/dev/null | cut -f2-) >/dev/null ||
  echo "warning: the two forms gave different rows" >&2
if command -v farm-bench >/dev/null; then
  farm-bench -n 7 --timeout 600 --vs "$cgscore pdb" -- $cgscore cifgz
else
  hyperfine -N --warmup 1 "$cgscore pdb" "$cgscore cifgz"
fi
