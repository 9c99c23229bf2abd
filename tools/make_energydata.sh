#!/usr/bin/env bash
# Derives the default parameter set energydata/ from the training part of
# ../shared/training (and ../shared/fullatom for side-chain geometry).
#
# Usage: tools/make_energydata.sh [OUTDIR]      (default: energydata)
#
# Needs the programs built in build/ (or $BUILD). Unpacks the chains into
# $BUILD/training-data, writes the split by family there (train.txt,
# validation.txt, from tools/training_families.tsv; see docs/training.md),
# runs cgtrain on train.txt (statistics, then the refinement on decoys of
# training chains, seed 4242) and leaves OUTDIR with the eighteen parameter files and
# PROVENANCE; then fits the quality model of those tables into
# OUTDIR/quality_model.tsv (tools/make_quality.sh), and the orientation-pair
# energy of cgscore --extended into OUTDIR/orientation_pair.tsv
# (tools/make_orientation.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-energydata}
build=${BUILD:-build}
data=$build/training-data
refine=${REFINE:-600}
tools/split_training.sh "$data"
# The statistics use the pooled pairwise reference and no smoothing, and the
# refinement its first grid (penalty 1e-5, 1e-4, 1e-3, native share 0.7):
# the size-class reference, the smoothing and the finer grid with a larger
# native share were measured on the validation families and did not meet
# the bar for the default set (docs/training.md, Validation). The tables take
# 0.075 of the refinement's change: the share that ranks models best on the
# validation families while natives stay first against near-native models
# at least as often as with the statistics alone (docs/training.md, Native
# recognition against ranking).
step=${REFINE_STEP:-0.075}
"$build/cgtrain" --out "$out" --fullatom "$data/fullatom" --refine "$refine" --refine-step "$step" --families "$data/families.tsv" \
  --split "by family: chains of ../shared/training linked at TM-score >= 0.5 (quick structural alignment, normalised by the longer chain) or identity >= 30 % or a shared identical 20-residue stretch; whole families (a fixed hash order) form the validation part (tools/training_families.tsv); $(wc -l < "$data/train.txt") train, $(wc -l < "$data/validation.txt") validation" \
  < "$data/train.txt"
# The quality model fitted on the new tables (docs/quality.md), so that
# quality, native_z and local_quality follow the tables they are read with.
DATA="$data" BUILD="$build" tools/make_quality.sh "$out"
# The orientation-pair energy of cgscore --extended, fitted with the new
# tables' backbone (docs/tables/orientation_pair.md); it writes
# OUTDIR/orientation_pair.tsv and changes no other file.
BUILD="$build" tools/make_orientation.sh "$out"
