#!/usr/bin/env bash
# Fits the orientation-pair energy of cgscore --extended on the training
# part of ../shared/training and writes OUTDIR/orientation_pair.tsv, the
# chains prepared with the seven-term tables already in OUTDIR (no other
# file of OUTDIR changes). Deterministic: a rerun writes the same bytes.
#
# Usage: tools/make_orientation.sh [OUTDIR]      (default: energydata)
#
# Needs build/cgtrain (or $BUILD). The pseudocount, reference and weight were
# chosen on decoys of training families (docs/training.md, The extended
# energy): ORIENTATION_PSEUDOCOUNT, ORIENTATION_REFERENCE and
# ORIENTATION_WEIGHT in the environment change them.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-energydata}
build=${BUILD:-build}
data=$build/training-data
tools/split_training.sh "$data" > /dev/null
"$build/cgtrain" --out "$out" --write-orientation \
  --orientation-pseudocount "${ORIENTATION_PSEUDOCOUNT:-5}" \
  --orientation-reference "${ORIENTATION_REFERENCE:-pooled}" \
  --orientation-weight "${ORIENTATION_WEIGHT:-1}" \
  < "$data/train.txt"
