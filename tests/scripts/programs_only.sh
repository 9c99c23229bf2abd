#!/usr/bin/env bash
# What scripts/setup_programs.sh configures: with -DCG_BUILD_TESTS=OFF the
# project configures without GoogleTest (its lookup disabled here, as on a
# machine without libgtest-dev) and offers the four programs but no test
# target.
#
# Usage: tests/scripts/programs_only.sh
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! cmake -S "$source_dir" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DCG_BUILD_TESTS=OFF \
     -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/configure.log" 2>&1; then
  cat "$work/configure.log" >&2
  echo "FAIL: the programs alone do not configure without GoogleTest" >&2
  exit 1
fi
targets="$(cmake --build "$work/build" --target help)"
for t in cgscore rotprep cgtool cgtrain; do
  grep -qx "\.\.\. $t" <<<"$targets" || { echo "FAIL: no target $t" >&2; exit 1; }
done
if grep -qx '\.\.\. cg_tests' <<<"$targets"; then
  echo "FAIL: the test suite is a target with CG_BUILD_TESTS=OFF" >&2
  exit 1
fi
echo "programs alone: configured without GoogleTest, no test target"
