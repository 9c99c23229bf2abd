#!/usr/bin/env bash
# Builds cgscore (scripts/setup_programs.sh: only the packages it needs),
# then scores real structures with the default parameter set in energydata/.
#
#   scripts/score.sh                      every PDB file of ../shared/structures, as a table
#   scripts/score.sh --format classic     the same in the classic form (one line each)
#   scripts/score.sh [OPTION...] [FILE|DIR...]
#
# The arguments go to cgscore as they are. Unless they hold a --format or
# --terms, the output is the table of `cgscore --format tsv` (one row per
# structure, with its status and the seven terms). Unless they name inputs
# (files, folders or --list), the inputs are ../shared/structures/*.pdb.
#
# In tsv and jsonl cgscore writes its messages (chain breaks and the like)
# on standard error. When that is a terminal they go to
# build/score_messages.txt instead, and one line says how many there were,
# so the terminal shows the table alone; redirected elsewhere
# (2>messages.txt) they go where they were sent.
#
# The run happens in the caller's directory, so that relative names mean
# what they meant to the caller; CGSCORE_DATA points cgscore at this
# project's energydata/ unless the caller set it.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
echo "score.sh: building the programs (a few minutes the first time; output in build/setup.log)" >&2
"$top/scripts/setup_programs.sh" cgscore
export CGSCORE_DATA="${CGSCORE_DATA:-$top/energydata}"

# Options of cgscore that take a value as the next argument.
valued=" -j --threads --format --models --chains --list --data-dir --max-file-mb --max-residues --per-residue "
format_given=no inputs_given=no skip_next=no
for a in "$@"; do
  if [ "$skip_next" = yes ]; then skip_next=no; continue; fi
  case "$a" in
    --format | --format=* | --terms) format_given=yes ;;
  esac
  case "$a" in
    --list | --list=*) inputs_given=yes ;;
  esac
  if [[ "$valued" == *" $a "* ]]; then skip_next=yes; continue; fi
  [[ "$a" == -* ]] || inputs_given=yes
done
args=("$@")
[ "$format_given" = yes ] || args=(--format tsv "${args[@]}")
if [ "$inputs_given" = no ]; then
  # Short names for the classic 25-column name field: run beside the files.
  cd "$top/../shared/structures"
  args+=(*.pdb)
fi

if [ ! -t 2 ]; then
  exec "$top/build/cgscore" "${args[@]}"
fi
log="$top/build/score_messages.txt"
status=0
"$top/build/cgscore" --quiet "${args[@]}" 2>"$log" || status=$?
if [ "$status" -ge 2 ]; then
  cat "$log" >&2  # a usage error or tables that could not be loaded: no table to look at
elif [ -s "$log" ]; then
  echo "score.sh: $(wc -l <"$log") message lines of cgscore in $log" >&2
fi
exit "$status"
