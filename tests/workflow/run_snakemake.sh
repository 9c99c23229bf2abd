#!/usr/bin/env bash
# The Snakemake workflow on one machine: a few hundred real chains (and the
# shared structures, mmCIF and a name that cannot be read among them) are
# scored in shards and merged; the merged rows must equal a single
# `cgscore --format tsv -j 2` run's byte for byte after sorting. Then one
# shard is left unfinished, as when a run is stopped, and the same command
# must score that shard alone and give the same table again.
#
# Usage: tests/workflow/run_snakemake.sh CGSCORE [WORKDIR]
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$here/../.."
shared="$source_dir/../shared"
cgscore="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="${2:-$(mktemp -d)}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
[ $# -ge 2 ] || trap 'rm -rf "$work"' EXIT

cd "$work"
rm -rf names.txt merged.tsv merged.tsv.parts single.tsv .snakemake
[ -d training/chains ] || "$shared/training/unpack" training >/dev/null
# (Globs, not `ls | head`: head leaving early would fail the pipe.)
chains=(training/chains/*.pdb)
{
  printf '%s\n' "${chains[@]:0:300}"
  printf '%s\n' "$shared"/structures/*.pdb "$shared"/structures/*.cif
  echo "no_such_structure.pdb"
} > names.txt

run_workflow() {
  snakemake -s "$source_dir/workflows/Snakefile" --cores 2 --quiet \
    --config list=names.txt out=merged.tsv cgscore="$cgscore" shards=5 \
             data_dir="$source_dir/energydata" "$@"
}

fail() { echo "FAIL: $*" >&2; exit 1; }

run_workflow > workflow.log 2>&1 || { cat workflow.log >&2; fail "the workflow failed"; }
rc=0
"$cgscore" --format tsv -j 2 --quiet --data-dir "$source_dir/energydata" --list names.txt \
  > single.tsv 2>/dev/null || rc=$?
[ "$rc" -eq 1 ] || fail "single run: exit $rc, expected 1 (one name cannot be read)"

rows=$(($(wc -l < single.tsv) - 1))
[ "$rows" -ge 300 ] || fail "only $rows rows in the single run"
[ "$(head -n 1 merged.tsv)" = "$(head -n 1 single.tsv)" ] || fail "headers differ"
cmp <(tail -n +2 merged.tsv | LC_ALL=C sort) <(tail -n +2 single.tsv | LC_ALL=C sort) \
  || fail "merged rows differ from the single run's"
grep -q $'^no_such_structure.pdb\t.*\tfailed\t' merged.tsv || fail "the unreadable name has no failed row"
echo "ok: $rows rows merged from 5 shards equal the single run"

# A run stopped while shard 2 was being scored: no merged table, shard 2
# only as the half-written temporary file. The same command scores shard 2
# alone and merges.
rm merged.tsv merged.tsv.parts/shard_00002.tsv
head -n 3 single.tsv > merged.tsv.parts/shard_00002.tsv.tmp
run_workflow --printshellcmds > resume.log 2>&1 || { cat resume.log >&2; fail "the resumed workflow failed"; }
scored=$(grep -c -- '--list merged.tsv.parts/shard_' resume.log || true)
[ "$scored" -eq 1 ] || { cat resume.log >&2; fail "the resumed run scored $scored shards, expected 1"; }
grep -q 'shard_00002.names' resume.log || fail "the resumed run did not score the lost shard"
cmp <(tail -n +2 merged.tsv | LC_ALL=C sort) <(tail -n +2 single.tsv | LC_ALL=C sort) \
  || fail "rows after resuming differ from the single run's"
echo "ok: an unfinished shard is scored again alone and the merged table is unchanged"
