#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for SECONDS
# (default 60), one after another. Prints per target the executions, their
# rate, the coverage reached and the findings (inputs that crashed, leaked,
# timed out or ran out of memory, kept in build-fuzz/findings/TARGET/).
# The corpus grows in build-fuzz/corpus/TARGET/ from run to run.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
# FUZZ_TIMEOUT (seconds, default 10) is how long one input may run before it
# counts as a hang; raise it when the fuzzers share a loaded machine at low
# priority, where a process can be kept off the cores for longer than that.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
input_timeout=${FUZZ_TIMEOUT:-10}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_pdb_reader fuzz_param_tables fuzz_rotamer_library fuzz_score_structure fuzz_mmcif_reader)

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCG_FUZZ=ON -DCG_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j2 --target "${targets[@]}" >/dev/null
fuzz/make_seeds.sh build-fuzz/seeds

# Largest input tried: a few dozen PDB records, or a table head of some
# hundred lines.
max_len() {
  case $1 in
    fuzz_param_tables | fuzz_mmcif_reader) echo 16384 ;;
    *) echo 8192 ;;
  esac
}

status=0
printf '%-22s %12s %9s %8s %8s %9s\n' target executions exec/s cov features findings
for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t" findings="build-fuzz/findings/$t" log="build-fuzz/$t.log"
  mkdir -p "$corpus" "$findings"
  # The reader targets write nothing; the default parameter set is read by
  # path. Each input gets at most FUZZ_TIMEOUT seconds and 1 GB.
  "build-fuzz/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -timeout="$input_timeout" \
    -rss_limit_mb=1024 -max_len="$(max_len "$t")" -artifact_prefix="$findings/" \
    "$corpus" "build-fuzz/seeds/$t" >"$log" 2>&1 || true
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  # libFuzzer's own average, printed also when a run stops at a finding.
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | cut -d' ' -f2)
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -n 1 | cut -d' ' -f2)
  found=$(find "$findings" -type f | wc -l)
  printf '%-22s %12s %9s %8s %8s %9s\n' "$t" "${runs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$found"
  [ "$found" -eq 0 ] || status=1
done
exit $status
