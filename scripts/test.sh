#!/usr/bin/env bash
# Installs what is missing, builds Penderlin and runs the whole test suite:
# the normal build, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a bounded fuzz run of the RAR reader.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs="$(nproc)"
xvfb=(xvfb-run -a -s "-screen 0 1024x768x24")

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
"${xvfb[@]}" ctest --test-dir build --output-on-failure -j"$jobs"

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DPENDERLIN_SANITIZE=ON -DPENDERLIN_BENCH=OFF
cmake --build build-asan -j"$jobs"
"${xvfb[@]}" ctest --test-dir build-asan --output-on-failure -j"$jobs"

if [ -x fuzz/run.sh ]; then
  echo "== fuzz the RAR reader"
  fuzz/run.sh "${FUZZ_SECONDS:-60}"
fi
