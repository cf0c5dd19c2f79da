#!/usr/bin/env bash
# Installs what is missing, builds Penderlin and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPENDERLIN_TESTS=OFF -DPENDERLIN_BENCH=OFF
cmake --build build -j"$(nproc)" --target penderlin
exec build/app/penderlin
