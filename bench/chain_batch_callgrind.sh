#!/usr/bin/env bash
# Instructions and allocations per chain of scoring real chains after the
# table load, counted by callgrind over chain_batch's scoring loop alone
# (the load and the reading of the files are not counted).
#
# Usage (from the project folder, which holds energydata/):
#   bench/chain_batch_callgrind.sh CHAIN_BATCH CHAIN_DIR [COUNT [TOP]]
#     e.g. bench/chain_batch_callgrind.sh build/chain_batch /tmp/chains/chains 1000
#
# Prints the instructions per chain, the conditional branches the
# simulated predictor mispredicts per chain (each costs the processor some
# 15 cycles: a chain's wall time follows them as much as its instructions),
# the calls to malloc per chain (every operator new and std::vector growth
# ends there), and the TOP (default 25)
# functions by inclusive instructions, each as a share of the scoring. With
# CALLGRIND_OUT=FILE in the environment the profile is kept in FILE (for
# callgrind_annotate).
set -euo pipefail
bench=$1
dir=$2
count=${3:-1000}
top=${4:-25}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
valgrind --tool=callgrind --branch-sim=yes --callgrind-out-file="$work/out" --toggle-collect='*score_all*' \
  "$bench" "$dir" "$count" 1 > "$work/stdout" 2> "$work/stderr" || { cat "$work/stderr"; exit 1; }
cat "$work/stdout"
[ -z "${CALLGRIND_OUT:-}" ] || cp "$work/out" "$CALLGRIND_OUT"
chains=$(sed -n 's/^chains \([0-9]*\),.*/\1/p' "$work/stdout")
/usr/bin/python3 - "$work/out" "$chains" <<'PY'
import re, sys
path, chains = sys.argv[1], int(sys.argv[2])
names, total, mallocs, callee, events, figures = {}, 0, 0, None, [], {}
def name_of(field):
    m = re.match(r"\((\d+)\)(?: (.*))?", field)
    if not m: return field
    if m.group(2): names[m.group(1)] = m.group(2)
    return names.get(m.group(1), "")
with open(path) as f:
    for line in f:
        if line.startswith("cfn="):
            callee = name_of(line[4:].strip())
        elif line.startswith("fn="):
            name_of(line[3:].strip())
        elif line.startswith("calls=") and callee in ("malloc", "calloc", "realloc"):
            mallocs += int(line[6:].split()[0])
        elif line.startswith("events:"):
            events = line.split()[1:]
        elif line.startswith("summary:") or line.startswith("totals:"):
            figures = dict(zip(events, map(int, line.split()[1:])))
            total = figures["Ir"]
print(f"instructions per chain: {total / chains / 1e6:.3f} M ({total} over {chains} chains)")
print(f"conditional branches mispredicted per chain: {figures['Bcm'] / chains / 1e3:.2f} k")
print(f"allocations per chain (calls to malloc, calloc, realloc): {mallocs / chains:.1f} ({mallocs} in all)")
PY
echo "functions by inclusive instructions (share of the scoring):"
callgrind_annotate --inclusive=yes --show=Ir --threshold=100 "$work/out" 2>/dev/null |
  awk '/^-+$/ {rule++; next} rule >= 3 && NF >= 2 && $1 != "Ir"' | sed -n "2,$((top + 1))p"
