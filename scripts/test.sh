#!/usr/bin/env bash
# Installs the programs' packages and the test tools (scripts/setup.sh), builds
# everything, then runs the whole test suite twice: a normal build and one
# under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs="$(nproc)"
# The Release build also builds the Python module, tested against the program.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCG_BUILD_TESTS=ON -DCG_PYTHON=ON >/dev/null
cmake --build build -j"$jobs"
echo "== tests (release build) =="
(cd build && ctest --output-on-failure -j"$jobs")

echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer) =="
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCG_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")
