#!/usr/bin/env bash
# Installs what building and running Penderlin needs, builds it and starts
# it. It opens a window: run it where there is a display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPENDERLIN_APP=ON -DPENDERLIN_TESTS=OFF -DPENDERLIN_BENCH=OFF \
  -DPENDERLIN_SANITIZE=OFF -DPENDERLIN_THREAD_SANITIZE=OFF -DPENDERLIN_FUZZ=OFF
cmake --build build -j"$(nproc)" --target penderlin
exec build/app/penderlin
