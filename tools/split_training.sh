#!/usr/bin/env bash
# Unpacks ../shared/training into DIR (when not done yet) and writes the
# fixed split: DIR/validation.txt holds files 5, 10, 15, ... of the chains
# in C-locale name order, DIR/train.txt all others (one path per line).
#
# Usage: tools/split_training.sh DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: tools/split_training.sh DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
if [ ! -d "$dir/chains" ] || [ ! -d "$dir/fullatom" ]; then
  "$here/../shared/training/unpack" "$dir" >&2
fi
ls "$dir/chains" | grep '\.pdb$' | LC_ALL=C sort | awk -v d="$dir/chains" '{ print d "/" $0 }' > "$dir/all.txt"
awk 'NR % 5 == 0' "$dir/all.txt" > "$dir/validation.txt"
awk 'NR % 5 != 0' "$dir/all.txt" > "$dir/train.txt"
echo "split: $(wc -l < "$dir/train.txt") training, $(wc -l < "$dir/validation.txt") validation chains in $dir" >&2
