#!/usr/bin/env bash
# Sets up, then scores real structures with the default parameter set in
# energydata/: the files and folders given as arguments (handed to cgscore
# as they are, options included), or else every PDB file of
# ../shared/structures.
#
# The run happens in the caller's directory, so that relative names mean
# what they meant to the caller; CGSCORE_DATA points cgscore at this
# project's energydata/ unless the caller set it.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$top" && scripts/setup.sh >/dev/null)
export CGSCORE_DATA="${CGSCORE_DATA:-$top/energydata}"
if [ $# -gt 0 ]; then
  exec "$top/build/cgscore" "$@"
fi
# Short names for the classic 25-column name field: run beside the files.
cd "$top/../shared/structures"
exec "$top/build/cgscore" *.pdb
