#!/usr/bin/env bash
# Sets up, then scores real structures with the default parameter set in
# energydata/: the PDB files given as arguments, or else every PDB file of
# ../shared/structures.
#
# cgscore reads energydata/ from its working directory and prints the first
# 25 characters of each name, so the run happens in build/score-run, which
# links the parameter set and the structures under their own file names.
set -euo pipefail
caller=$(pwd)
cd "$(dirname "$0")/.."
top=$(pwd)
scripts/setup.sh >/dev/null
run="$top/build/score-run"
rm -rf "$run"
mkdir -p "$run"
ln -s "$top/energydata" "$run/energydata"
if [ $# -gt 0 ]; then
  files=("$@")
else
  files=("$top"/../shared/structures/*.pdb)
fi
names=()
for f in "${files[@]}"; do
  case "$f" in /*) path=$f ;; *) path="$caller/$f" ;; esac
  base=$(basename "$f")
  ln -sf "$path" "$run/$base"
  names+=("$base")
done
cd "$run"
printf '%s\n' "${names[@]}" | "$top/build/cgscore"
