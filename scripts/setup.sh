#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need (Debian 12:
# build_packages and test_packages of scripts/packages.sh), then builds every
# target (programs, test suite, benchmarks) into build/. Safe to run again: it
# skips what is there. (Only the programs: scripts/setup_programs.sh.)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing "${build_packages[@]}" "${test_packages[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCG_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)"
