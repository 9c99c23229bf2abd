#!/usr/bin/env bash
# Derives the default parameter set energydata/ from the training part of
# ../shared/training (and ../shared/fullatom for side-chain geometry).
#
# Usage: tools/make_energydata.sh [OUTDIR]      (default: energydata)
#
# Needs the programs built in build/ (or $BUILD). Unpacks the chains into
# $BUILD/training-data, writes the fixed split there (train.txt,
# validation.txt: every fifth file in name order is validation, see
# docs/training.md), runs cgtrain on train.txt and leaves OUTDIR with the
# eighteen parameter files and PROVENANCE.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-energydata}
build=${BUILD:-build}
data=$build/training-data
tools/split_training.sh "$data"
"$build/cgtrain" --out "$out" --fullatom "$data/fullatom" --fit-scales 200 \
  --split "every fifth chain of ../shared/training/chains.tar.xz in C-locale name order (files 5, 10, 15, ...) is validation; the other $(wc -l < "$data/train.txt") train" \
  < "$data/train.txt"
