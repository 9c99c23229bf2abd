#!/usr/bin/env bash
# CPU time per chain of two chain_batch binaries, run in turn on one
# processor, with the ratio taken pair by pair.
#
# Usage (from the project folder, which holds energydata/):
#   bench/chain_batch_vs.sh NEW_BINARY OLD_BINARY CHAIN_DIR [PAIRS [CPU]]
#     e.g. bench/chain_batch_vs.sh build/chain_batch /tmp/old/chain_batch /tmp/chains/chains 10 1
#
# The two processors of a shared machine need not run alike (here one ran
# a chain in 0.30 ms while the other took 0.45, and they swapped later),
# so an unpinned run measures where the scheduler put it as much as the
# code. Both binaries are pinned to processor CPU (default 0; take the
# quieter one) and alternate, 1,000 chains, fastest of 3 passes each run.
set -euo pipefail
new=$1
old=$2
dir=$3
pairs=${4:-10}
cpu=${5:-0}
per_chain() { taskset -c "$cpu" "$1" "$dir" 1000 3 | sed -n 's/.*: \([0-9.]*\) ms CPU per chain.*/\1/p'; }
for _ in $(seq "$pairs"); do
  echo "$(per_chain "$new") $(per_chain "$old")"
done | awk '
  { a[NR] = $1; b[NR] = $2; r[NR] = $1 / $2; printf "new %.4f  old %.4f  ratio %.3f\n", $1, $2, $1 / $2 }
  function median(x, n,   i, j, t) {
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (x[j] < x[i]) { t = x[i]; x[i] = x[j]; x[j] = t }
    return n % 2 ? x[(n + 1) / 2] : (x[n / 2] + x[n / 2 + 1]) / 2
  }
  END { printf "median ms per chain: new %.4f  old %.4f;  median ratio new/old %.3f\n", median(a, NR), median(b, NR), median(r, NR) }'
