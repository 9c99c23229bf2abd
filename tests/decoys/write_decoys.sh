#!/bin/bash
# write_decoys writes the generator's template models of a native: one
# C-alpha file per model with the native's residues, an index whose RMSD is
# the one cgtool measures on the written files, the same files for the same
# seed and other models for another seed (the native stretches kept differ).
# Usage: write_decoys.sh WRITE_DECOYS CGTOOL SHARED_DIR WORK_DIR
set -euo pipefail
write_decoys=$1 cgtool=$2 shared=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
native=$shared/structures/1ubq.pdb
printf '%s\n' "$shared"/structures/{1crn,1l2y,1aki,2igd,1ejg,1d3z,1r1j,4lzt,1dix,1ubq}.pdb > "$work/pool.txt"
fail() { echo "FAIL: $*"; exit 1; }

"$write_decoys" "$native" "$work/pool.txt" "$work/a" 11
"$write_decoys" "$native" "$work/pool.txt" "$work/b" 11
"$write_decoys" "$native" "$work/pool.txt" "$work/c" 12
diff -r "$work/a" "$work/b" > /dev/null || fail "the same seed gave other files"
diff -r "$work/a" "$work/c" > /dev/null && fail "another seed gave the same models"

rows=$(tail -n +2 "$work/a/index.tsv" | wc -l)
[ "$rows" -ge 4 ] || fail "only $rows template models"
[ "$(cut -f2 "$work/a/index.tsv" | tail -n +2 | sort -u)" = template ] || fail "kinds other than template written"
native_res=$(grep '^ATOM' "$native" | awk '$3 == "CA"' | cut -c18-20 | tr '\n' ' ')
while IFS=$'\t' read -r file kind label tm rmsd; do
  model=$work/a/$file
  [ "$(grep '^ATOM' "$model" | cut -c18-20 | tr '\n' ' ')" = "$native_res" ] || fail "$file: residues differ from the native"
  awk -v tm="$tm" 'BEGIN { exit !(tm > 0 && tm <= 1) }' || fail "$file: TM-score $tm"
  # The recorded RMSD is the one of the written coordinates (3 decimals).
  measured=$("$cgtool" rmsd --fit "$native" "$model" | grep -Eo '[0-9]+\.[0-9]+' | tail -1)
  awk -v a="$rmsd" -v b="$measured" 'BEGIN { d = a - b; exit !(d < 0.01 && d > -0.01) }' \
    || fail "$file: index RMSD $rmsd, cgtool $measured"
done < <(tail -n +2 "$work/a/index.tsv")
echo "write_decoys: $rows template models, seeded, RMSD as measured"
