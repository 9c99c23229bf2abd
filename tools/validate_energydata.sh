#!/usr/bin/env bash
# Prints the validation figures of a parameter set on the validation chains
# (the families of ../shared/training that never enter training, see
# tools/split_training.sh): backbone rebuild RMSD, C-alpha secondary
# structure against mkdssp, decoy discrimination per decoy kind (threading,
# perturbed, shuffled, template-based, near-native) and per table family:
# natives first, mean Z, Spearman of energy with RMSD and with TM-score,
# model-selection loss; then the same figures on the relaxed decoys of the
# validation natives (decoys/relaxed/validation: relaxed template models,
# with and without dynamics, near-native dynamics snapshots; against the
# native trace and against the relaxed native). When PARAMDIR holds
# orientation_pair.tsv (cgscore --extended), the decoy figures follow again
# for the seven-term total, the orientation-pair energy alone and
# extended_total (the table's weight), on the generator decoys and on the
# relaxed decoys.
#
# Usage: tools/validate_energydata.sh [PARAMDIR]
#   PARAMDIR: the parameter directory (default energydata).
# Needs the programs built in build/ (or $BUILD) and mkdssp (package dssp).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-energydata}
build=${BUILD:-build}
data=$build/training-data
tools/split_training.sh "$data"
"$build/backbone_rebuild" "$dir" < "$data/validation.txt"
"$build/ss_q3" "$dir" < "$data/validation.txt"
"$build/decoy_discrimination" "$dir" < "$data/validation.txt"
python3 tools/decoys/relaxed_figures.py --part validation --data-dir "$dir" --cgscore "$build/cgscore"
if [ -f "$dir/orientation_pair.tsv" ]; then
  weight=$(awk -F'\t' '$1 == "weight" { print $2; exit }' "$dir/orientation_pair.tsv")
  "$build/extended_discrimination" "$dir" -1 "$weight" < "$data/validation.txt"
  python3 tools/decoys/relaxed_figures.py --part validation --data-dir "$dir" --cgscore "$build/cgscore" --extended
fi
