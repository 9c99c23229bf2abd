#!/usr/bin/env bash
# Installs only what the programs need to build (Debian 12: scripts/packages.sh,
# build_packages), then builds the programs named as arguments (default: all
# four, cgscore rotprep cgtool cgtrain) into build/. A fresh build folder is configured without the test
# suite (no GoogleTest); an existing one keeps its configuration. Safe to run
# again: it skips what is there. The build's output goes to build/setup.log,
# shown when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing "${build_packages[@]}"

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(cgscore rotprep cgtool cgtrain)
options=(-DCMAKE_BUILD_TYPE=Release)
[ -f build/CMakeCache.txt ] || options+=(-DCG_BUILD_TESTS=OFF)
mkdir -p build
if ! { cmake -S . -B build "${options[@]}" &&
       cmake --build build -j"$(nproc)" --target "${targets[@]}"; } >build/setup.log 2>&1; then
  cat build/setup.log >&2
  echo "setup_programs.sh: the build failed (output above, also in build/setup.log)" >&2
  exit 1
fi
