#!/usr/bin/env bash
# Unpacks ../shared/training into DIR (when not done yet) and writes the
# split by family: DIR/validation.txt holds the chains that
# tools/training_families.tsv puts in the validation part, DIR/train.txt all
# others (one path per line, C-locale name order), DIR/families.tsv a copy
# of the family table.
#
# The family table is made once by
#   build/cgtrain --out unused --write-families tools/training_families.tsv < DIR/all.txt
# (chains linked by structural alignment at TM-score >= 0.5 or sequence
# identity >= 30 %, whole families in the validation part; see
# docs/training.md) and committed, so that every run splits the same way.
#
# Usage: tools/split_training.sh DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: tools/split_training.sh DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
families=${FAMILIES:-$here/tools/training_families.tsv}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
if [ ! -d "$dir/chains" ] || [ ! -d "$dir/fullatom" ]; then
  "$here/../shared/training/unpack" "$dir" >&2
fi
ls "$dir/chains" | grep '\.pdb$' | LC_ALL=C sort | awk -v d="$dir/chains" '{ print d "/" $0 }' > "$dir/all.txt"
if [ ! -f "$families" ]; then
  echo "split_training: no family table $families (see the comment at the top of this script)" >&2
  exit 1
fi
cp "$families" "$dir/families.tsv"
awk -F'\t' -v d="$dir/chains" 'NR == FNR { if ($3 == "validation") v[$1] = 1; next }
  { n = $0; sub(".*/", "", n); if (n in v) print > (d "/../validation.txt"); else print > (d "/../train.txt") }' \
  "$families" "$dir/all.txt"
listed=$(grep -vc '^#' "$families")
[ "$listed" -eq "$(wc -l < "$dir/all.txt")" ] || { echo "split_training: $families lists $listed chains, $dir/chains holds $(wc -l < "$dir/all.txt")" >&2; exit 1; }
echo "split: $(wc -l < "$dir/train.txt") training, $(wc -l < "$dir/validation.txt") validation chains in $dir" >&2
