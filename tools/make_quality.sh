#!/usr/bin/env bash
# Fits the quality model of a parameter directory (PARAMDIR/quality_model.tsv:
# the coefficients of cgscore's quality, native_z and local_quality; see
# docs/quality.md) on the training part of ../shared/training, scored with
# PARAMDIR's own tables. Run again whenever the tables change:
# tools/make_energydata.sh calls it at its end.
#
# Usage: tools/make_quality.sh [PARAMDIR]      (default: energydata)
#
# Needs build/cgquality (or $BUILD/cgquality). The chains are unpacked and
# split as for the tables ($DATA, default $BUILD/training-data). Every
# decoys/relaxed/train/*.tsv.xz present joins the fit. Deterministic: the
# same tables, chains and relaxed files give the same file byte for byte,
# with any THREADS (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
dir=${1:-energydata}
build=${BUILD:-build}
data=${DATA:-$build/training-data}
tools/split_training.sh "$data"
tmp=$(mktemp -d /tmp/make_quality.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
source tools/decoys/unpack_relaxed.sh
unpack_relaxed train "$tmp"
"$build/cgquality" fit --data-dir "$dir" --out "$dir/quality_model.tsv" --chains 0 --trees 300 --threads "${THREADS:-2}" \
  "${relaxed[@]}" < "$data/train.txt"
