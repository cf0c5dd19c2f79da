#!/usr/bin/env bash
# Installs what is missing, builds Penderlin and runs the whole test suite:
# the normal build, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the stream readers' suite under
# ThreadSanitizer, and a bounded fuzz run of the RAR reader.
# Every build option is set here, whatever an earlier configuration (such
# as that of scripts/run.sh) left in the build directories, and a stage
# that finds no tests fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --tests
jobs="$(nproc)"
xvfb=(xvfb-run -a -s "-screen 0 1024x768x24")
ctest=(ctest --output-on-failure --no-tests=error -j"$jobs")

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENDERLIN_APP=ON -DPENDERLIN_TESTS=ON \
  -DPENDERLIN_BENCH=ON -DPENDERLIN_SANITIZE=OFF -DPENDERLIN_THREAD_SANITIZE=OFF -DPENDERLIN_FUZZ=OFF
cmake --build build -j"$jobs"
"${xvfb[@]}" "${ctest[@]}" --test-dir build

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DPENDERLIN_APP=ON -DPENDERLIN_TESTS=ON \
  -DPENDERLIN_BENCH=OFF -DPENDERLIN_SANITIZE=ON -DPENDERLIN_THREAD_SANITIZE=OFF -DPENDERLIN_FUZZ=OFF
cmake --build build-asan -j"$jobs"
"${xvfb[@]}" "${ctest[@]}" --test-dir build-asan

echo "== the stream readers' suite with ThreadSanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENDERLIN_APP=OFF -DPENDERLIN_TESTS=ON \
  -DPENDERLIN_BENCH=OFF -DPENDERLIN_SANITIZE=OFF -DPENDERLIN_THREAD_SANITIZE=ON -DPENDERLIN_FUZZ=OFF
cmake --build build-tsan -j"$jobs" --target stream_tests
"${ctest[@]}" --test-dir build-tsan -R '^Bzip2'

echo "== fuzz the RAR reader"
fuzz/run.sh "${FUZZ_SECONDS:-60}"
