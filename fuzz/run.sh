#!/usr/bin/env bash
# Builds the RAR reader's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for the given number of seconds
# over a working corpus seeded with the RAR fixtures, the inputs that once
# failed its checks (tests/fuzz-regressions/) and small archives of every
# kind the RAR test writer makes. Exits non-zero when the fuzzer finds
# anything; the input is then in build-fuzz/findings/.
#
#   fuzz/run.sh SECONDS [extra libFuzzer options, e.g. -jobs=6 -workers=6]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENDERLIN_FUZZ=ON \
  -DPENDERLIN_APP=OFF -DPENDERLIN_TESTS=OFF -DPENDERLIN_BENCH=OFF -DPENDERLIN_SANITIZE=OFF \
  -DPENDERLIN_THREAD_SANITIZE=OFF >/dev/null
cmake --build "$build" --target fuzz_rar rar_fuzz_seeds -j"$(nproc)"

corpus=fuzz/corpus-work
findings="$build/findings"
mkdir -p "$corpus" "$findings"
# The seeds: the real archives, the inputs that once failed, and archives of
# every kind the RAR test writer makes.
seeds="$build/seeds"
mkdir -p "$seeds"
ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/rar_fuzz_seeds" "$seeds"
for seed in ../shared/fixtures/rar/*.rar tests/fuzz-regressions/* "$seeds"/*.rar; do
  [ -f "$seed" ] && [ "${seed##*.}" != md ] && cp -n "$seed" "$corpus/" 2>/dev/null || true
done

# The output buffer is sized by the member's stated size (up to 4 GiB),
# reserved but touched only as far as decoding gets: allow such allocations,
# keep the limit on memory actually used.
export ASAN_OPTIONS="${ASAN_OPTIONS:-allocator_may_return_null=1}"
"$build/fuzz/fuzz_rar" "$corpus" -max_total_time="$seconds" -malloc_limit_mb=4200 -rss_limit_mb=2048 \
  -timeout=10 -artifact_prefix="$findings/" -print_final_stats=1 "$@"
