#!/usr/bin/env bash
# Sets up, then scores the real structures of ../shared/structures (or the PDB
# files given as arguments) with the parameter set in energydata/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
if [ $# -gt 0 ]; then
  printf '%s\n' "$@" | build/cgscore
else
  ls ../shared/structures/*.pdb | build/cgscore
fi
