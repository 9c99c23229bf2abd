#!/usr/bin/env bash
# The validation figures of the quality model of PARAMDIR (docs/quality.md):
# decoys of validation chains (seed 1, other than the fit's) and every
# decoys/relaxed/validation/*.tsv.xz, scored with PARAMDIR's tables and
# model; the table goes to standard output.
#
# Usage: tools/validate_quality.sh [PARAMDIR]      (default: energydata)
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
dir=${1:-energydata}
build=${BUILD:-build}
data=${DATA:-$build/training-data}
tools/split_training.sh "$data"
tmp=$(mktemp -d /tmp/validate_quality.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
source tools/decoys/unpack_relaxed.sh
unpack_relaxed validation "$tmp"
"$build/cgquality" validate --data-dir "$dir" --chains 150 --threads "${THREADS:-2}" "${relaxed[@]}" \
  < "$data/validation.txt"
