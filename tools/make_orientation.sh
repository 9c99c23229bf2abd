#!/usr/bin/env bash
# Fits the orientation-pair energy of cgscore --extended on the training
# part of ../shared/training and writes OUTDIR/orientation_pair.tsv, the
# chains prepared with the seven-term tables already in OUTDIR (no other
# file of OUTDIR changes). Deterministic: a rerun writes the same bytes.
#
# Usage: tools/make_orientation.sh [OUTDIR]      (default: energydata)
#
# Needs build/cgtrain (or $BUILD). The pseudocount, reference, shared cells,
# weight and the factors of the seven terms in extended_total were chosen on
# decoys of training families (docs/training.md, The extended energy; the
# weight and factors are those printed by tools/extended_weights.py):
# ORIENTATION_PSEUDOCOUNT, ORIENTATION_REFERENCE, ORIENTATION_SHARED_CELLS
# (1 or 0), ORIENTATION_WEIGHT, ORIENTATION_TERM_FACTORS (seven numbers:
# pairwise sas hbond short_range three_body packing triplet; empty for none)
# and HALF_SPHERE_WEIGHT (the half-sphere block's weight; empty for no
# block) in the environment change them.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-energydata}
build=${BUILD:-build}
data=$build/training-data
tools/split_training.sh "$data" > /dev/null
factors=${ORIENTATION_TERM_FACTORS-1.4675 -0.3315 2.5525 0.7673 0.8606 1.3652 0.3185}
half_sphere=${HALF_SPHERE_WEIGHT-3.5937}
shared=()
[ "${ORIENTATION_SHARED_CELLS:-1}" = 0 ] || shared=(--orientation-shared-cells)
"$build/cgtrain" --out "$out" --write-orientation \
  --orientation-pseudocount "${ORIENTATION_PSEUDOCOUNT:-5}" \
  --orientation-reference "${ORIENTATION_REFERENCE:-pooled}" \
  "${shared[@]}" \
  --orientation-weight "${ORIENTATION_WEIGHT-1.2792}" \
  ${factors:+--orientation-term-factors $factors} \
  ${half_sphere:+--half-sphere-weight $half_sphere} \
  < "$data/train.txt"
